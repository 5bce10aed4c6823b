#include "gateway/GatewayServer.h"
#include "core/AppConfig.h"
#include "http/Connection.h"
#include "tests/support/GatewayFixture.h"

#include <QNetworkInterface>

#include <sys/resource.h>
#include <sys/socket.h>

using GatewayServerTest = GatewayFixture;

TEST_F(GatewayServerTest, WaitsForABodyThatComesLater)
{
    const QByteArray request = client.compose("POST", "/control/level", R"({"level":4})");
    const auto connection = client.begin(request.chopped(5));
    EXPECT_EQ(client.get("/level").body, R"({"level":5})");
    connection->write(request.last(5));
    EXPECT_EQ(connection->answer().json()["name"], "EXEC");
}

TEST_F(GatewayServerTest, AnswersAPeerThatEndsItsSideWithWhatArrived)
{
    const std::tuple<QByteArray, int, QString> cases[] = {
        {"", 0, ""},
        {"GE", 400, "Malformed request"},
        {"GET /health HTTP/1.1\r\nHo", 200, ""},
        {client.compose("POST", "/exec/shell", R"({"command":"sleep 0.1"})"), 200, ""},
        {client.compose("POST", "/exec/shell", R"({"command":"true"})").chopped(3), 400, "Missing 'command'"},
    };
    for (const auto &[bytes, status, error] : cases) {
        const auto connection = client.begin(bytes);
        connection->endSending();
        const Answer answer = connection->answer();
        EXPECT_EQ(answer.status, status) << bytes.toStdString();
        EXPECT_EQ(answer.error(), error);
    }
}

TEST_F(GatewayServerTest, RefusesRequestsWithoutEnd)
{
    EXPECT_EQ(stranger.begin("GET /" + QByteArray(2 * Connection::maxHeadSize, 'a'))->answer().status, 413);
    EXPECT_EQ(stranger.send("POST", "/pair", QByteArray(Connection::maxRequestSize + 1, 'a')).error(),
              "Request too large");
    EXPECT_EQ(stranger.get("/health").status, 200);
}

TEST(Connection, GivesUpOnASilentPeer)
{
    std::array<int, 2> ends{};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()), 0);
    const FileDescriptor peer(ends[0]);
    ASSERT_EQ(::send(peer.get(), "GET /", 5, 0), 5);

    const auto [request, isStopped] = onServices([&]() -> QCoro::Task<std::pair<QByteArray, bool>> {
        Connection connection(FileDescriptor(ends[1]), "127.0.0.1", 20ms);
        QByteArray received = co_await connection.receiveFullRequest([](const HTTPRequest &) { return false; });
        connection.send(HTTPResponse::rawJson(200, QByteArray(16 * 1024 * 1024, ' ')));
        co_await connection.finish();
        co_return std::pair(std::move(received), connection.stopToken().stop_requested());
    });
    EXPECT_EQ(request, "");
    EXPECT_TRUE(isStopped);
}

TEST_F(GatewayServerTest, NamesClientsByHostOnBothProtocols)
{
    client.get("/v1/capabilities");
    client.get("/v1/capabilities");
    EXPECT_EQ(state.activeClientIPs(), QSet<QString>{"127.0.0.1"});

    if (!QNetworkInterface::allAddresses().contains(QHostAddress::LocalHostIPv6)) {
        GTEST_SKIP() << "This machine has no IPv6";
    }
    Client{client.port, client.token, QHostAddress::LocalHostIPv6}.get("/v1/capabilities");
    EXPECT_EQ(state.activeClientIPs(), (QSet<QString>{"127.0.0.1", "::1"}));
    EXPECT_EQ(state.connectedClients(), 2);
}

TEST_F(GatewayServerTest, GoesOnListeningAfterDescriptorsRanOut)
{
    ollama.waitFor("/api/embed");
    // The call that sent it, on the memory's thread, goes on until it waits for the answer; UBSan, which needs
    // descriptors to check the types of objects, would find none left there.
    onMemory([] { });
    onServices([] { });
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Leaves one descriptor, which the client takes.
    const rlimit scarce{rlim_t(FileDescriptor(::dup(0)).get() + 1), limit.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &scarce);
    const auto connection = stranger.begin(stranger.compose("GET", "/health"));
    onServices([] { });
    onServices([] { });
    ::setrlimit(RLIMIT_NOFILE, &limit);

    EXPECT_EQ(connection->answer().status, 200);
    EXPECT_TRUE(state.serverRunning());
}

TEST_F(GatewayServerTest, StopsAndStartsAgainWithNotices)
{
    enableTelegram();
    const auto unfinished = client.begin("GET /hea");
    client.get("/v1/capabilities");

    stopGateway();
    EXPECT_EQ(unfinished->answer().status, 0);
    EXPECT_EQ(client.get("/health").status, 0);
    EXPECT_FALSE(state.serverRunning());
    EXPECT_EQ(state.connectedClients(), 0);
    EXPECT_EQ(web.waitFor(sendMessagePath).json()["text"], "🔔 *VYR Base:* Gateway stopped");

    startGateway();
    EXPECT_EQ(client.get("/health").status, 200);
    EXPECT_EQ(web.waitFor(sendMessagePath, 1).json()["text"],
              "🔔 *VYR Base:* Gateway started on port " + QString::number(client.port));
    web.waitFor(getUpdatesPath);
}

TEST_F(GatewayServerTest, RestartsAndALateStartTakeTurns)
{
    const Client moved{freePort()};
    AppConfig::defaults().apply(PreferenceKey::serverPort, moved.port);
    onServices([this] {
        GatewayServer::shared().restart(&state);
        GatewayServer::shared().restart(&state);
        return GatewayServer::shared().start(&state);
    });
    EXPECT_TRUE(state.serverRunning());
    EXPECT_EQ(state.serverPort(), moved.port);
    EXPECT_TRUE(logLines("Failed to start").isEmpty());
    EXPECT_EQ(moved.get("/health").status, 200);
    EXPECT_EQ(client.get("/health").status, 0);
}

TEST_F(GatewayServerTest, AFailedListenStartsNothingElse)
{
    stopGateway();
    enableTelegram();
    const qsizetype bonjourLines = logLines("Bonjour").size();
    state.setServerPort(web.port());
    startGateway();

    EXPECT_FALSE(state.serverRunning());
    EXPECT_THAT(state.serverError(), Holds("in use"));
    EXPECT_EQ(state.listenError(), state.serverError());
    EXPECT_EQ(logLines("[Gateway] Failed to start: ").size(), 1);
    EXPECT_EQ(logLines("[Gateway] Started").size(), 1);
    EXPECT_EQ(logLines("Bonjour").size(), bonjourLines);
    EXPECT_TRUE(logLines("[Telegram]").isEmpty());

    state.setServerPort(client.port);
    startGateway();
    EXPECT_EQ(state.serverError(), "");
    EXPECT_EQ(state.listenError(), "");
}
