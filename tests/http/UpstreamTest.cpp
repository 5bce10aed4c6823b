#include "http/Upstream.h"
#include "http/ResponseParser.h"
#include "tests/support/FakeServer.h"
#include "tests/support/Isolation.h"
#include "tests/support/Testing.h"

#include <QTemporaryFile>
#include <QThread>

#include <sys/mount.h>

namespace {

class UpstreamTest : public testing::Test
{
protected:
    Upstream::Reply get(const QString &path, Upstream::Request request = {})
    {
        request.url = QUrl(server.remoteURL() + path);
        return onServices([&] { return Upstream::send(request); });
    }

    FakeServer server;
};

} // namespace

TEST_F(UpstreamTest, AnErrorStatusIsAnAnswerWithItsBody)
{
    for (const int status : {400, 401, 403, 404, 429, 500, 503}) {
        server.on("/", [&](FakeExchange &exchange) {
            exchange.reply(status, "why", "WWW-Authenticate: Bearer realm=\"x\"\r\n");
        });
        const Upstream::Reply reply = get("/");
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.body, "why") << status;
        EXPECT_EQ(reply.failure, std::nullopt) << status;
    }
}

TEST_F(UpstreamTest, SilenceTimesOut)
{
    server.hold("/");
    for (const QString &url : {server.url(), server.remoteURL()}) {
        const Upstream::Request request{.url = QUrl(url + '/'), .timeout = 50ms};
        EXPECT_EQ(onServices([&] { return Upstream::send(request); }).failure, "The request timed out");
    }
}

TEST_F(UpstreamTest, BodiesLargerThanTheSocketBuffersGoBothWaysOverLoopback)
{
    server.on("/", [](FakeExchange &exchange) { exchange.reply(200, exchange.request.body); });
    const QByteArray body = QByteArray("0123456789").repeated(1'000'000);
    const Upstream::Reply reply =
        onServices([&] { return Upstream::send({.method = "POST", .url = QUrl(server.url() + '/'), .body = body}); });
    EXPECT_EQ(reply.failure, std::nullopt);
    EXPECT_TRUE(reply.body == body);
}

TEST_F(UpstreamTest, ManyCallsToOneHostRunSideBySide)
{
    server.hold("/");
    onServices([&] {
        for (int call = 0; call < 20; ++call) {
            Upstream::send({.url = QUrl(server.remoteURL() + '/')});
        }
    });
    server.waitFor("/", 19);
}

TEST_F(UpstreamTest, CallsToAServerOnThisMachineTakeTurnsOnKeptConnections)
{
    const std::pair<QByteArray, int> answers[] = {
        {"", 1},
        {"Connection: close\r\n", 3},
        {"Connection: Keep-Alive, Close\r\n", 3},
    };
    for (const auto &[headers, connections] : answers) {
        FakeServer local;
        local.on("/", [&](FakeExchange &exchange) { exchange.reply(200, "ok", headers); });
        for (int call = 0; call < 3; ++call) {
            const Upstream::Request request{.url = QUrl(local.url() + '/')};
            EXPECT_EQ(onServices([&] { return Upstream::send(request); }).body, "ok");
        }
        EXPECT_EQ(local.connectionCount(), connections) << headers.constData();
    }

    // Side by side, each call has a connection; then they are there for the next calls.
    server.hold("/held");
    server.on("/stream", [](FakeExchange &exchange) { exchange.stream({"[DONE]"}); });
    std::atomic<int> ended = 0;
    onServices([&] {
        for (int call = 0; call < 2; ++call) {
            [](QUrl url, std::atomic<int> &ended) -> QCoro::Task<> {
                co_await Upstream::send({.url = url});
                ++ended;
            }(QUrl(server.url() + "/held"), ended);
        }
    });
    server.waitFor("/held", 1).reply(200, "");
    server.waitFor("/held", 0).reply(200, "");
    ASSERT_TRUE(waitUntil([&] { return ended == 2; }));
    const Upstream::Request stream{.url = QUrl(server.url() + "/stream")};
    for (int call = 0; call < 4; ++call) {
        EXPECT_EQ(onServices([&] { return Upstream::send(stream); }).status, 200);
    }
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST_F(UpstreamTest, StrayEmptyLinesAreSkippedAndAnIdleConnectionHoldingStrayBytesIsDropped)
{
    // Bytes sent after an answer reach us while the connection is idle, or after the next request has left, ahead of
    // the next answer. Only empty lines can be told from an answer there.
    struct Case {
        const char *name;
        QByteArray stray;
        bool isAheadOfTheNextAnswer;
        Failure failure;
        int connections;
    };
    const Case cases[] = {
        {"CRLF ahead", "\r\n", true, {}, 1},
        {"LF ahead", "\n", true, {}, 1},
        {"empty lines ahead", "\r\n\n\r\n", true, {}, 1},
        {"CRLF while idle", "\r\n", false, {}, 2},
        {"other bytes while idle", "x\r\n", false, {}, 2},
        {"other bytes ahead", "x\r\n", true, "The answer is not HTTP", 1},
    };
    for (const Case &test : cases) {
        FakeServer local;
        local.on("/", [&](FakeExchange &exchange) {
            if (test.isAheadOfTheNextAnswer && local.received("/").size() > 1) {
                exchange.send(test.stray);
            }
            exchange.reply(200, "ok");
        });
        const Upstream::Request request{.url = QUrl(local.url() + '/')};
        EXPECT_EQ(onServices([&] { return Upstream::send(request); }).body, "ok") << test.name;
        if (!test.isAheadOfTheNextAnswer) {
            local.last("/").send(test.stray);
        }
        const Upstream::Reply next = onServices([&] { return Upstream::send(request); });
        EXPECT_EQ(next.failure, test.failure) << test.name;
        EXPECT_EQ(next.body, QByteArray(test.failure ? "" : "ok")) << test.name;
        EXPECT_EQ(local.connectionCount(), test.connections) << test.name;
    }
}

TEST_F(UpstreamTest, ACallWhoseKeptConnectionBrokeBeforeTheAnswerIsSentOnceMoreIfThatIsHarmless)
{
    const auto dropAtOnce = [](FakeExchange &exchange) { exchange.drop(); };
    const auto dropAfterAnEmptyLine = [](FakeExchange &exchange) {
        exchange.send("\r\n");
        exchange.drop();
    };
    const auto dropAfterTheHead = [](FakeExchange &exchange) {
        exchange.beginStream();
        exchange.drop();
    };
    struct Case {
        const char *name;
        Upstream::Request request;
        std::function<void(FakeExchange &)> firstAnswer;
        bool isSentAgain;
    };
    const Case cases[] = {
        {"GET", {.method = "GET"}, dropAtOnce, true},
        {"GET after an empty line", {.method = "GET"}, dropAfterAnEmptyLine, true},
        {"repeatable POST", {.method = "POST", .isRepeatable = true}, dropAtOnce, true},
        {"POST", {.method = "POST"}, dropAtOnce, false},
        {"GET after the head", {.method = "GET"}, dropAfterTheHead, false},
    };
    for (const Case &test : cases) {
        FakeServer local;
        local.on("/warm", 200, "");
        int answered = 0;
        local.on("/call", [&](FakeExchange &exchange) {
            ++answered == 1 ? test.firstAnswer(exchange) : exchange.reply(200, "again");
        });
        Upstream::Request request = test.request;
        request.url = QUrl(local.url() + "/call");
        const Upstream::Reply reply = onServices([&] {
            return [](Upstream::Request warm, Upstream::Request request) -> QCoro::Task<Upstream::Reply> {
                co_await Upstream::send(warm);
                co_return co_await Upstream::send(request);
            }({.url = QUrl(local.url() + "/warm")}, request);
        });
        EXPECT_EQ(local.received("/call").size(), test.isSentAgain ? 2 : 1) << test.name;
        EXPECT_EQ(reply.failure, test.isSentAgain ? Failure() : Failure("Connection closed")) << test.name;
        EXPECT_EQ(local.connectionCount(), test.isSentAgain ? 2 : 1) << test.name;
    }

    // A new connection that breaks is not tried again.
    FakeServer fresh;
    fresh.on("/", dropAtOnce);
    const Upstream::Request request{.url = QUrl(fresh.url() + '/')};
    EXPECT_EQ(onServices([&] { return Upstream::send(request); }).failure, "Connection closed");
    EXPECT_EQ(fresh.received("/").size(), 1);
}

TEST_F(UpstreamTest, CallsToANameWhoseFirstAddressRefusesRunSideBySide)
{
    if (!Isolation::hasPrivateMounts()) {
        GTEST_SKIP() << "No private mounts to give a name two addresses";
    }
    // Only 127.0.0.1 listens, as a machine with IPv6 in its names and none on its network.
    QTemporaryFile hosts;
    ASSERT_TRUE(hosts.open());
    hosts.write("::1 both-families.test\n127.0.0.1 both-families.test\n");
    hosts.close();
    ASSERT_EQ(::mount(QFile::encodeName(hosts.fileName()), "/etc/hosts", nullptr, MS_BIND, nullptr), 0);
    const std::shared_ptr<void> unmount(nullptr, [](void *) { ::umount2("/etc/hosts", MNT_DETACH); });

    server.hold("/");
    const QUrl url("http://both-families.test:" + QString::number(server.port()) + '/');
    onServices([&] {
        for (int call = 0; call < 6; ++call) {
            Upstream::send({.url = url});
        }
    });
    server.waitFor("/", 5);
}

TEST_F(UpstreamTest, AStopFromAnotherThreadEndsTheCallOnItsOwnThread)
{
    server.hold("/");
    std::stop_source stop;
    std::atomic<QThread *> endedOn = nullptr;
    Failure failure;
    onServices([&] {
        [](QUrl url, std::stop_token token, std::atomic<QThread *> &endedOn, Failure &failure) -> QCoro::Task<> {
            failure = (co_await Upstream::send({.url = url}, token)).failure;
            endedOn = QThread::currentThread();
        }(QUrl(server.url() + '/'), stop.get_token(), endedOn, failure);
    });
    server.waitFor("/");
    stop.request_stop();
    ASSERT_TRUE(waitUntil([&] { return endedOn != nullptr; }));
    EXPECT_EQ(endedOn.load(), Async::serviceContext()->thread());
    EXPECT_EQ(failure, "cancelled");
}

TEST(ResponseParser, TellsAWholeBodyFromOneCutShort)
{
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n";
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"HTTP/1.1 404 Not Found\r\ncontent-length: 3\r\n\r\na\nbEXTRA", "404 whole a\nb"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nab", "200 cut ab"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "200 whole "},
        {"HTTP/1.0 200 OK\r\n\r\nuntil the close", "200 whole until the close"},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\nx", "204 whole "},
        {chunked + "2;x=y\r\na\n\r\nA\r\n0123456789\r\n0\r\n\r\n", "200 whole a\n0123456789"},
        {chunked + "2\r\nab\r\n", "200 cut ab"},
        {chunked + "2\r\nabc\r\n0\r\n\r\n", "200 malformed ab"},
        {chunked + "-1\r\n", "200 malformed "},
        {"HTTP/1.1 200 OK\r\nContent-Le", "0 cut "},
        {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", "0 malformed "},
        {"SSH-2.0 200\r\n", "0 malformed "},
        {"\r\n\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "200 whole ok"},
        {"HTTP/1.1 100 Continue\r\n\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "200 whole "},
        {"\r\n", "0 cut "},
    };
    for (const auto &[bytes, expected] : cases) {
        for (const qsizetype pieceSize : {qsizetype(1), bytes.size()}) {
            ResponseParser parser;
            for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
                parser.feed(bytes.mid(at, pieceSize));
            }
            parser.finish();
            const char *incomplete = parser.isMalformed() ? " malformed " : " cut ";
            EXPECT_EQ(QByteArray::number(parser.status()) + (parser.isComplete() ? " whole " : incomplete)
                          + parser.takeBody(),
                      expected);
        }
    }
}

TEST(ResponseParser, TellsWhetherTheConnectionCanCarryAnotherExchange)
{
    const std::pair<QByteArray, bool> cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-Checksum: 1\r\n\r\n", true},
        {"HTTP/1.1 100 Continue\r\nConnection: close\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n", true},
        {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok", true},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", false},
        {"HTTP/1.1 200 OK\r\nconnection: upgrade, CLOSE\r\nContent-Length: 2\r\n\r\nok", false},
        {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false},
        {"HTTP/1.1 200 OK\r\n\r\nuntil the close", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\n", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\no", false},
    };
    for (const auto &[bytes, staysOpen] : cases) {
        ResponseParser parser;
        parser.feed(bytes);
        if (bytes.contains("until")) {
            parser.finish();
        }
        EXPECT_EQ(parser.leavesConnectionOpen(), staysOpen) << bytes.constData();
    }
}

TEST_F(UpstreamTest, KeysAndCookiesGoNowhereElse)
{
    const FakeServer elsewhere;
    const auto redirectTo = [](const QString &location) {
        return [=](FakeExchange &exchange) {
            exchange.reply(307, "moved", "Set-Cookie: a=b\r\nLocation: " + location.toUtf8() + "\r\n");
        };
    };
    server.on("/away", redirectTo(elsewhere.remoteURL()));
    server.on("/near", redirectTo("/target"));
    server.on("/target", 200, "here");

    EXPECT_TRUE(get("/away", {.headers = {{"x-api-key", "secret"}}}).failure);
    EXPECT_TRUE(elsewhere.received("").isEmpty());

    const Upstream::Reply followed = get("/near");
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "here");
    EXPECT_FALSE(server.last("/target").request.headers.contains("cookie"));
}

TEST_F(UpstreamTest, ALineBreakInAHeaderIsNeverSent)
{
    EXPECT_EQ(get("/", {.headers = {{"x-api-key", "secret\r\nX-Evil: 1"}}}).failure,
              "Invalid value for the header x-api-key");
    EXPECT_TRUE(server.received("").isEmpty());
}
