// The memory search against the time it takes to read its vectors once, the load of the index at start, an add
// while searches keep the index busy, and what the memory prompt of the files costs a request.

#include "http/LocalModelServer.h"
#include "memory/MemoryIndex.h"
#include "memory/MemoryManager.h"
#include "memory/MemoryPrompts.h"
#include "tests/support/FakeServer.h"
#include "tests/support/Isolation.h"
#include "tests/support/Waiting.h"

#include <QCoreApplication>
#include <QDir>

#include <cstring>
#include <random>

namespace {

constexpr size_t dimensions = 768;

IndexEntry randomEntry(qint64 id)
{
    static std::minstd_rand random(1);
    IndexEntry entry{{.id = id,
                      .text = QString("A remembered sentence of ordinary length, number %1").arg(id),
                      .category = "fact",
                      .source = "conversation",
                      .importance = float(id % 11) / 10},
                     Embedding(dimensions)};
    std::ranges::generate(entry.embedding, [] { return float(random() % 2001) / 1000 - 1; });
    return entry;
}

double milliseconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

void measureSearch(qint64 count)
{
    MemoryCache cache;
    for (qint64 id = 1; id <= count; ++id) {
        cache.append(randomEntry(id));
    }
    const Embedding query = randomEntry(0).embedding;
    const std::vector<char> bytes(size_t(count) * dimensions * sizeof(float), 1);

    std::vector<double> searches;
    std::vector<double> reads;
    for (int round = 0; round < 101; ++round) {
        searches.push_back(milliseconds([&] { std::ignore = cache.search(query, {15, 0.2F}); }));
        // memchr is the C library's fastest way through a range of bytes.
        reads.push_back(milliseconds([&] {
            const void *volatile found = std::memchr(bytes.data(), 0, bytes.size());
            std::ignore = found;
        }));
    }
    const double search = median(searches);
    const double bound = median(reads);
    std::printf("search of %6lld: %6.2f ms; reading as many bytes: %6.2f ms; ratio %.2f (goal at 100000: 1.5)\n", count,
                search, bound, search / bound);
}

/// Searches one after another until told to stop.
QCoro::Task<> keepSearching(MemoryIndex &index, const std::atomic<bool> &searching, std::atomic<int> &searches,
                            std::atomic<int> &running)
{
    while (searching) {
        std::ignore = co_await index.search("what is remembered", {15, 0.2F});
        ++searches;
    }
    --running;
}

/// An add while searches follow one another without a pause: no new search may pass an add that waits.
void measureAddBesideSearches(MemoryIndex &index)
{
    constexpr int searchers = 8;
    QJsonArray vector;
    for (const float component : randomEntry(0).embedding) {
        vector.append(component);
    }
    FakeServer ollama;
    ollama.on("/api/embed", 200, FakeAnswers::embedding(vector));
    LocalModelServer::setBaseURL(ollama.url());

    std::atomic<bool> searching = true;
    std::atomic<int> searches = 0;
    std::atomic<int> running = searchers;
    for (int i = 0; i < searchers; ++i) {
        Async::post(Async::serviceContext(), [&] { std::ignore = keepSearching(index, searching, searches, running); });
    }
    require(waitUntil([&] { return searches >= searchers; }), "The searches do not run");

    std::vector<double> adds;
    for (int round = 0; round < 21; ++round) {
        const QString text = QString("A new memory, number %1").arg(round);
        adds.push_back(milliseconds([&] {
            require(
                onMemory([&] { return index.add({.text = text, .category = "fact", .source = "bench"}); }).has_value(),
                "An add failed");
        }));
    }
    searching = false;
    require(waitUntil([&] { return running == 0; }), "The searches do not end");
    std::printf("add of one memory beside %d searches at %lld: p50 %.1f ms, slowest %.1f ms\n", searchers,
                index.count(), median(adds), std::ranges::max(adds));
}

void measureLoad(qint64 count)
{
    {
        const auto database = MemoryDatabase::open(QDir::homePath() + "/vectors.db");
        database->exec("BEGIN");
        for (qint64 id = 1; id <= count; ++id) {
            std::ignore = database->insert(randomEntry(id));
        }
        database->exec("COMMIT");
    }
    MemoryIndex index(QDir::homePath());
    const double load = milliseconds([&] { onMemory([&] { return index.initialize(); }); });
    std::printf("load of %lld: %.0f ms (goal: 3000)\n", index.count(), load);
    measureAddBesideSearches(index);
}

/// The prompt as it is built when the records change, and as a request takes it.
void measurePrompt()
{
    MemoryManager manager(QDir::homePath() + "/files");
    onMemory([&] { return manager.ensureLoaded(); });
    const MemoryRecords records{MemoryIdentity::builtIn(), MemoryUser::builtIn(), MemoryKnowledge::builtIn(),
                                MemoryWorking::builtIn()};
    std::vector<double> builds;
    std::vector<double> takes;
    for (int round = 0; round < 1001; ++round) {
        builds.push_back(milliseconds([&] { std::ignore = MemoryPrompts::assembleMemoryPrompt(records); }));
        takes.push_back(milliseconds([&] { std::ignore = QCoro::waitFor(manager.assembleMemoryPrompt()); }));
    }
    std::printf("memory prompt of the files: built %.1f µs, taken by a request %.1f µs\n", median(builds) * 1000,
                median(takes) * 1000);
}

} // namespace

int main(int argc, char *argv[])
{
    const Isolation isolation;
    const QCoreApplication application(argc, argv);
    measureSearch(10'000);
    measureSearch(100'000);
    measureLoad(100'000);
    measurePrompt();
    Async::shutDown();
}
