// What the gateway adds to a chat: the same requests go to a local model server that answers at once, directly and
// through the real program, turn by turn, one connection at a time that closes after its answer.

#include "bench/Samples.h"
#include "core/AppConfig.h"
#include "core/Json.h"
#include "platform/FileDescriptor.h"
#include "tests/support/Client.h"
#include "tests/support/FakeServer.h"
#include "tests/support/Isolation.h"
#include "tests/support/Program.h"
#include "tests/support/Waiting.h"

#include <QCoreApplication>
#include <QThread>

#include <arpa/inet.h>
#include <sched.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr quint16 modelServerPort = 11434;
constexpr quint16 gatewayPort = 4200;
constexpr int deltasPerStream = 64;
constexpr int rounds = 1000;

struct Timings {
    Samples whole;
    Samples firstEvent;
    Samples gap;
};

/// Sharing a processor, each party would wait for the other's whole burst of events, and we would time the scheduler.
void runOnProcessors(int first, int last)
{
    cpu_set_t processors;
    CPU_ZERO(&processors);
    for (int processor = first; processor <= last; ++processor) {
        CPU_SET(processor, &processors);
    }
    ::sched_setaffinity(0, sizeof processors, &processors);
}

/// Milliseconds from connecting until the answer held `first`, and until it held `last`.
std::pair<double, double> timeRequest(const Client &client, bool stream, const char *first, const char *last)
{
    const QJsonArray messages{QJsonObject{{"role", "user"}, {"content", "How do I brew green tea?"}}};
    const QByteArray request =
        client.compose("POST", "/v1/chat/completions",
                       Json::compact(QJsonObject{{"model", "llama3"}, {"stream", stream}, {"messages", messages}}),
                       "Connection: close\r\n");
    const sockaddr_in address{
        .sin_family = AF_INET, .sin_port = htons(client.port), .sin_addr = {htonl(INADDR_LOOPBACK)}};

    const Clock::time_point start = Clock::now();
    const FileDescriptor socket(::socket(AF_INET, SOCK_STREAM, 0));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::send(socket.get(), request.constData(), request.size(), 0) != request.size()) {
        qFatal("Cannot reach port %d", client.port);
    }
    QByteArray received;
    const auto timeUntil = [&](const char *piece) {
        std::array<char, 16384> block;
        while (!received.contains(piece)) {
            const ssize_t count = ::recv(socket.get(), block.data(), block.size(), 0);
            if (count <= 0) {
                qFatal("Unexpected answer: %s", received.constData());
            }
            received.append(block.data(), count);
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    return {timeUntil(first), timeUntil(last)};
}

void sample(const Client &client, Timings &timings)
{
    timings.whole.push_back(timeRequest(client, false, "Hello", "}}]}").second);
    const auto [first, last] = timeRequest(client, true, "data: ", "[DONE]");
    timings.firstEvent.push_back(first);
    timings.gap.push_back((last - first) / deltasPerStream);
}

void measure(const char *title, const QString &readyLine)
{
    runOnProcessors(2, CPU_SETSIZE - 1);
    Program application(VYR_APPLICATION);
    runOnProcessors(0, 0);
    if (!application.waitForOutput(readyLine)) {
        qFatal("%s", qPrintable(application.output()));
    }
    const Client gateway{gatewayPort, tokenInSecretsFile()};

    Timings direct;
    Timings proxied;
    const std::unique_ptr<QThread> caller(QThread::create([&] {
        runOnProcessors(1, 1);
        for (int round = 0; round < rounds; ++round) {
            sample({modelServerPort}, direct);
            sample(gateway, proxied);
        }
    }));
    caller->start();
    std::ignore = waitUntil([&] { return caller->isFinished(); }, 10min);

    std::printf("\n%s\n%-28s %9s %9s %9s\n", title, "milliseconds", "direct", "gateway", "added");
    const auto row = [&](const char *name, Samples Timings::*samples, double fraction) {
        const double before = percentile(direct.*samples, fraction);
        const double after = percentile(proxied.*samples, fraction);
        std::printf("%-28s %9.3f %9.3f %9.3f\n", name, before, after, after - before);
    };
    row("whole answer, p50", &Timings::whole, 0.5);
    row("whole answer, p99", &Timings::whole, 0.99);
    row("first event, p50", &Timings::firstEvent, 0.5);
    row("gap between events, p50", &Timings::gap, 0.5);
}

} // namespace

int main(int argc, char *argv[])
{
    const Isolation isolation;
    const QCoreApplication application(argc, argv);
    if (!Isolation::hasPrivateNetwork()) {
        qFatal("This benchmark needs a network namespace");
    }
    AppConfig::defaults().set(PreferenceKey::accessLevel, 1);
    AppConfig::defaults().set(PreferenceKey::rateLimit, 1'000'000);

    FakeServer ollama(modelServerPort);
    ollama.on("/api/tags", 200, FakeAnswers::tags({"llama3"}));
    ollama.on("/api/generate", 200, FakeAnswers::generated(""));
    const QByteArray whole = FakeAnswers::completion("Hello");
    const QByteArrayList events = QByteArrayList(deltasPerStream, FakeAnswers::delta("word ")) << "[DONE]";
    ollama.on("/v1/chat/completions", [&](FakeExchange &exchange) {
        exchange.request.body.contains(R"("stream":true)") ? exchange.stream(events) : exchange.reply(200, whole);
    });

    // While the import waits for its embeddings the memory is not ready, and requests pass it by.
    ollama.hold("/api/embed");
    measure("The gateway alone (goals: added p50 0.2, p99 0.6, first event 0.5)", "[VYR Base] Access level");

    QJsonArray vector;
    for (int i = 0; i < 768; ++i) {
        vector.append(std::round(std::sin(i) * 1e8) / 1e9);
    }
    ollama.on("/api/embed", 200, FakeAnswers::embedding(vector));
    measure("With memory recall: one more upstream call, for the embedding, and a search (goal: added p50 0.5)",
            "Initialized and ready");
}
