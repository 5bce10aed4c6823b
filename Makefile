BUILD := build
PREFIX ?= $(HOME)/.local
FUZZERS := request response event_stream
FUZZ_SECONDS ?= 60
CLIENTS := tests/clients/node_modules/.package-lock.json
CTEST := ctest --output-on-failure --no-tests=error --parallel $(shell nproc)

.PHONY: run install program test test-debian-hosts sanitize sanitize-thread fuzz bench lint format test-build

run: program
	@exec $(BUILD)/vyr-base

install: program
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)'

program:
	@scripts/install-deps run
	@test -f $(BUILD)/build.ninja || cmake -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	@cmake --build $(BUILD) --target vyr-base

test: test-build
	$(CTEST) --test-dir $(BUILD)

# The same tests where localhost is ::1 as well as 127.0.0.1, as Debian's installer writes /etc/hosts.
test-debian-hosts: test-build
	scripts/with-debian-hosts $(CTEST) --test-dir $(BUILD)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: $(CLIENTS)
	scripts/install-deps
	cmake -B $(BUILD)-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVYR_SANITIZERS=address,undefined
	cmake --build $(BUILD)-sanitize --target vyr_tests vyr_ui_tests
	ASAN_OPTIONS=detect_leaks=0 $(CTEST) --test-dir $(BUILD)-sanitize

# The tests that need no display under ThreadSanitizer; each race it reports is listed at the end, with how often it
# was seen. Qt is not instrumented, so what Qt itself orders (its event queue, thread pool and locks) is unseen, and
# a function handed to another thread through it can show as a race too: the list is to read, not a gate. A test
# that the sanitizer itself stopped (a failed CHECK, an allocation it refused) did not run to its end: it aborts,
# which fails it, where exitcode=0 alone would have let it pass.
TSAN_SYMBOLIZER := $(shell command -v llvm-symbolizer-19 || command -v llvm-symbolizer)
TSAN_RUN_OPTIONS := ignore_noninstrumented_modules=1 exitcode=0 abort_on_error=1 \
	log_path=$(CURDIR)/$(BUILD)-tsan/races/report $(if $(TSAN_SYMBOLIZER),external_symbolizer_path=$(TSAN_SYMBOLIZER))
sanitize-thread: $(CLIENTS)
	scripts/install-deps
	cmake -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVYR_SANITIZERS=thread
	cmake --build $(BUILD)-tsan --target vyr_tests
	rm -rf $(BUILD)-tsan/races && mkdir $(BUILD)-tsan/races
	TSAN_OPTIONS='$(TSAN_RUN_OPTIONS)' $(CTEST) --test-dir $(BUILD)-tsan --exclude-regex '^vyr_ui_tests_NOT_BUILT$$'; \
	status=$$?; \
	cat $(BUILD)-tsan/races/report.* 2>/dev/null \
		| sed -n -e 's/^SUMMARY: ThreadSanitizer: //p' -e 's/^.*ThreadSanitizer: \(CHECK failed: .*\) (tid=[0-9]*)$$/\1/p' \
		| sort | uniq -c | sort -rn; \
	exit $$status

# The fuzzers share FUZZ_SECONDS, and each needs at least one: 0 would mean no limit.
fuzz: test-build
	for name in $(FUZZERS); do \
		mkdir -p $(BUILD)/fuzz/corpus/$$name && \
		$(BUILD)/fuzz/$${name}_fuzzer -max_total_time=$$((($(FUZZ_SECONDS) - 1) / $(words $(FUZZERS)) + 1)) \
			-max_len=2048 -verbosity=0 -print_funcs=0 -print_final_stats=1 -dict=fuzz/$$name.dict \
			-artifact_prefix=$(BUILD)/fuzz/$$name- $(BUILD)/fuzz/corpus/$$name || exit; \
	done

bench: test-build
	scripts/install-deps bench
	bench/health $(BUILD)/vyr-base
	bench/quit $(BUILD)/vyr-base
	$(BUILD)/bench/chat_bench
	$(BUILD)/bench/memory_bench
	$(BUILD)/bench/preferences_bench
	$(BUILD)/bench/desktop_bench

# qmllint, clang-tidy over the libraries, and the layout of every C++ file.
lint: test-build
	cmake --build $(BUILD) --target all_qmllint
	git ls-files '*.cpp' '*.h' | xargs clang-format-19 --dry-run --Werror
	run-clang-tidy-19 -quiet -p $(BUILD) -warnings-as-errors='*' '^$(CURDIR)/(app|core|gateway|http|memory|platform|routing|ui)/'

format:
	git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | xargs clang-format-19 -i

test-build: $(CLIENTS)
	scripts/install-deps
	cmake -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
	cmake --build $(BUILD)

$(CLIENTS): tests/clients/package-lock.json
	scripts/install-deps
	cd tests/clients && npm ci --ignore-scripts --no-audit --no-fund
