// What the window costs the gateway, and how the window answers while the gateway is flooded: the real program on an
// X server without a GPU, against a headless run of it.

#include "bench/Samples.h"
#include "core/AppConfig.h"
#include "tests/support/Client.h"
#include "tests/support/FakeServer.h"
#include "tests/support/Isolation.h"
#include "tests/support/ScreenReader.h"
#include "tests/support/VirtualDesktop.h"
#include "tests/support/Waiting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <ctime>

using namespace std::chrono_literals;

namespace {

constexpr int rounds = 5;
constexpr int clicks = 20;

double millisecondsSince(const QElapsedTimer &start)
{
    return double(start.nsecsElapsed()) / 1e6;
}

void letPass(std::chrono::milliseconds time)
{
    std::ignore = waitUntil([] { return false; }, time);
}

double numberIn(const QString &text, const QString &pattern)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    require(match.hasMatch(), "No " + pattern + " in: " + text);
    return match.captured(1).toDouble();
}

enum class Screen { none, home };

/// One run of the program, at level 1.
class Run
{
public:
    /// At a scale of 2 the window is larger than the screen, and the kill switch below its edge.
    explicit Run(Screen screen, int scale = 1)
    {
        AppConfig::defaults().set(PreferenceKey::accessLevel, 1);
        qputenv("QT_QPA_PLATFORM", screen == Screen::home ? "xcb" : "offscreen");
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
        require(waitUntil([] { return !VirtualDesktop::shows(VirtualDesktop::killSwitchRed); }), "A window is left");
        QElapsedTimer start;
        start.start();
        m_program.emplace(VYR_APPLICATION);
        if (screen == Screen::home) {
            require(waitUntil([scale] {
                        return scale == 1 ? VirtualDesktop::shows(VirtualDesktop::killSwitchRed)
                                          : VirtualDesktop::hasWindow("VYR Base");
                    }),
                    "Nothing is drawn");
        }
        m_launchTime = millisecondsSince(start);
        require(m_program->waitForOutput("[VYR Base] Gateway running"), m_program->output());
        m_client.token = tokenInSecretsFile();
    }

    [[nodiscard]] double launchTime() const { return m_launchTime; }

    [[nodiscard]] double residentMegabytes() const
    {
        Program status("cat", {QString("/proc/%1/status").arg(m_program->id())});
        status.waitForExit();
        return numberIn(status.output(), R"(VmRSS:\s*(\d+))") / 1024;
    }

    /// Of one core, all threads together.
    [[nodiscard]] double idlePercent() const
    {
        constexpr auto span = 10s;
        letPass(2s);
        const auto before = processorTime();
        letPass(span);
        return 100 * (processorTime() - before) / span;
    }

    [[nodiscard]] Program load(int connections, const QString &duration) const
    {
        return Program("wrk", {"--threads", connections > 1 ? "2" : "1", "--connections", QString::number(connections),
                               "--duration", duration, "--latency", "--header", "Connection: close", "--header",
                               "Authorization: Bearer " + m_client.token, "http://127.0.0.1:4200/v1/capabilities"});
    }

    [[nodiscard]] double requestsPerSecond() const { return numberIn(report(64), R"(Requests/sec:\s*([\d.]+))"); }

    /// In milliseconds, one request at a time.
    [[nodiscard]] double p99() const
    {
        const QString text = report(1);
        const bool isInMicroseconds = text.contains(QRegularExpression(R"( 99%\s*[\d.]+us)"));
        return numberIn(text, R"( 99%\s*([\d.]+)[um]s)") / (isInMicroseconds ? 1000 : 1);
    }

    /// Milliseconds from a click on `off` until the gateway says so.
    [[nodiscard]] Samples timesToSwitchOff(QPoint off, QPoint on) const
    {
        const auto waitForLevel = [this](int level) {
            require(waitUntil([&] { return m_client.get("/level").json()["level"] == level; }), "A click was lost");
        };
        const Program flood = load(64, "1h");
        Samples times;
        for (int click = 0; click < clicks; ++click) {
            times.push_back(millisecondsToClick(off, [&] { waitForLevel(0); }));
            VirtualDesktop::click(on);
            waitForLevel(1);
        }
        return times;
    }

    /// Says something in a chat, which Sessions then shows.
    void chat(const QByteArray &text) const
    {
        std::ignore = m_client.post("/v1/chat/completions",
                                    R"({"model":"llama3","messages":[{"role":"user","content":")" + text + R"("}]})");
    }

    /// Milliseconds from a click on `home`, made on Sessions, until Home has faded in.
    [[nodiscard]] Samples timesToGoHome(QPoint sessions, QPoint home) const
    {
        Samples times;
        for (int click = 0; click < clicks; ++click) {
            VirtualDesktop::click(sessions);
            require(waitUntil([] { return !VirtualDesktop::shows(VirtualDesktop::killSwitchRed); }), "No Sessions");
            times.push_back(millisecondsToClick(home, [] {
                require(waitUntil([] { return VirtualDesktop::shows(VirtualDesktop::killSwitchRed); }), "No Home");
            }));
        }
        return times;
    }

private:
    /// Milliseconds from a click at `position` until `waitForEffect` returns, the start of xdotool included.
    static double millisecondsToClick(QPoint position, const std::function<void()> &waitForEffect)
    {
        VirtualDesktop::movePointer(position);
        letPass(500ms);
        QElapsedTimer start;
        start.start();
        const Program pointer("xdotool", {"click", "1"});
        waitForEffect();
        return millisecondsSince(start);
    }

    [[nodiscard]] std::chrono::duration<double> processorTime() const
    {
        clockid_t clock{};
        timespec time{};
        require(::clock_getcpuclockid(m_program->id(), &clock) == 0 && ::clock_gettime(clock, &time) == 0,
                "The program has ended");
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    }

    [[nodiscard]] QString report(int connections) const
    {
        Program wrk = load(connections, "3s");
        require(wrk.waitForExit() == 0 && !wrk.output().contains("Non-2xx"), "wrk: " + wrk.output());
        return wrk.output();
    }

    std::optional<Program> m_program;
    Client m_client{4200};
    double m_launchTime = 0;
};

struct Controls {
    QPoint killSwitch;
    QPoint home;
    QPoint sessions;
    QPoint security;
    QPoint off;
    QPoint chat;
};

/// In a run of its own, because a program that is being read to somebody has more to do.
Controls findControls()
{
    const SessionBus bus;
    const VirtualDesktop desktop;
    const ScreenReader reader(bus);
    const Tray tray(bus);
    const Run run(Screen::home);
    const QPoint killSwitch = reader.waitFor("KILL SWITCH").area.center();
    const QPoint home = reader.waitFor("Home").area.center();
    const QPoint sessions = reader.waitFor("Sessions").area.center();
    const QPoint security = reader.waitFor("Security").area.center();
    VirtualDesktop::click(security);
    return {killSwitch,
            home,
            sessions,
            security,
            reader.waitFor("OFF").area.center(),
            reader.waitFor("CHAT").area.center()};
}

void printRow(const char *name, double value, const char *unit, const char *goal = "")
{
    std::printf("%-52s %10.3f %-3s %s\n", name, value, unit, goal);
    std::fflush(stdout);
}

void compareWithHeadless()
{
    struct Figures {
        Samples rate, p99, launch;
    } headless, home;
    for (int round = 0; round < rounds; ++round) {
        for (const Screen screen : {Screen::none, Screen::home}) {
            Figures &figures = screen == Screen::home ? home : headless;
            const Run run(screen);
            figures.launch.push_back(run.launchTime());
            figures.rate.push_back(run.requestsPerSecond());
            figures.p99.push_back(run.p99());
        }
    }
    const auto median = [](const Samples &samples) { return percentile(samples, 0.5); };
    printRow("authenticated requests, headless", median(headless.rate), "/s");
    printRow("authenticated requests, Home open", median(home.rate), "/s");
    printRow("  Home / headless", median(home.rate) / median(headless.rate), "", "goal: at least 0.9");
    printRow("p99 of single requests, headless", median(headless.p99), "ms");
    printRow("p99 of single requests, Home open", median(home.p99), "ms");
    printRow("  Home - headless", median(home.p99) - median(headless.p99), "ms", "goal: at most 0.3");
    printRow("launch to first frame", median(home.launch), "ms", "goal: at most 1000");
}

void measureIdling()
{
    {
        const Run run(Screen::home);
        printRow("idle processor, Home open", run.idlePercent(), "%", "goal: at most 15");
        printRow("resident memory, Home open", run.residentMegabytes(), "MB", "goal: at most 150");
        VirtualDesktop::press("ctrl+w");
        printRow("idle processor, window closed", run.idlePercent(), "%", "goal: at most 0.5");
    }
    const Run run(Screen::home, 2);
    printRow("idle processor, Home open at scale 2", run.idlePercent(), "%", "goal: at most 15");
}

void measureClicks(const Controls &controls)
{
    const auto printRows = [](const char *name, const Samples &times) {
        printRow(name, percentile(times, 0.5), "ms");
        printRow("  slowest", percentile(times, 1), "ms", "goal: at most 100");
    };
    const Run run(Screen::home);
    printRows("click to level 0 in a flood: kill switch on Home",
              run.timesToSwitchOff(controls.killSwitch, controls.killSwitch));
    VirtualDesktop::click(controls.security);
    printRows("click to level 0 in a flood: Security, 500 rows", run.timesToSwitchOff(controls.off, controls.chat));
    run.chat("Hello");
    const double plain = percentile(run.timesToGoHome(controls.sessions, controls.home), 0.5);
    printRow("click from Sessions to Home (with a 200 ms fade)", plain, "ms");
    run.chat(QByteArray(8 << 20, 'x'));
    const Samples times = run.timesToGoHome(controls.sessions, controls.home);
    printRow("  the same with an 8 MB message in Sessions", percentile(times, 0.5), "ms");
    printRow("  slowest", percentile(times, 1), "ms");
    printRow("  added by the message", percentile(times, 0.5) - plain, "ms", "goal: at most 100");
}

} // namespace

int main(int argc, char *argv[])
try {
    const Isolation isolation;
    const QCoreApplication application(argc, argv);
    require(Isolation::hasPrivateNetwork(), "This benchmark needs a network namespace");
    skipFirstRun();
    AppConfig::defaults().set(PreferenceKey::rateLimit, 1'000'000'000);
    FakeServer ollama(11434);
    ollama.on("/api/tags", 200, FakeAnswers::tags({"llama3"}));

    const Controls controls = findControls();
    const SessionBus bus;
    const VirtualDesktop desktop;
    const Tray tray(bus);
    compareWithHeadless();
    measureIdling();
    measureClicks(controls);
} catch (const std::exception &error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
}
