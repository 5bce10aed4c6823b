#include "core/AppConfig.h"
#include "http/Connection.h"
#include "platform/Paths.h"
#include "tests/support/GatewayFixture.h"
#include "tests/support/Isolation.h"
#include "tests/support/Program.h"

#include <QSemaphore>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

/// A blocking socket: unlike QTcpSocket it reads only when told to, and tells a reset from a close.
class Peer
{
public:
    Peer(quint16 port, const QByteArray &bytes, const char *ownAddress = "127.0.0.1")
    {
        const timeval patience{.tv_sec = 20};
        ::setsockopt(m_socket.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        const sockaddr_in own{AF_INET, 0, {::inet_addr(ownAddress)}};
        const sockaddr_in gateway{AF_INET, htons(port), {::inet_addr("127.0.0.1")}};
        EXPECT_EQ(::bind(m_socket.get(), reinterpret_cast<const sockaddr *>(&own), sizeof own), 0);
        EXPECT_EQ(::connect(m_socket.get(), reinterpret_cast<const sockaddr *>(&gateway), sizeof gateway), 0);
        write(bytes);
    }

    void write(QByteArrayView bytes) { ::send(m_socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    void reset()
    {
        const linger notAtAll{.l_onoff = 1, .l_linger = 0};
        ::setsockopt(m_socket.get(), SOL_SOCKET, SO_LINGER, &notAtAll, sizeof notAtAll);
        m_socket.close();
    }

    [[nodiscard]] bool waitForAnswer()
    {
        return waitUntil([this] {
            char first = 0;
            return ::recv(m_socket.get(), &first, 1, MSG_PEEK | MSG_DONTWAIT) >= 0 || errno != EAGAIN;
        });
    }

    /// Empty unless the connection ends in good order.
    [[nodiscard]] QByteArray answer()
    {
        QByteArray received;
        QByteArray block(64 * 1024, Qt::Uninitialized);
        ssize_t count = waitForAnswer() ? 1 : -1;
        while (count > 0 && (count = ::recv(m_socket.get(), block.data(), block.size(), 0)) > 0) {
            received.append(block.constData(), count);
        }
        return count == 0 ? received : QByteArray();
    }

private:
    FileDescriptor m_socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
};

using PeersTest = GatewayFixture;

/// The real program, started by a shell that sets its limits and redirections.
class ProcessPeersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!Isolation::hasPrivateNetwork()) {
            GTEST_SKIP() << "A network namespace cannot be made here, and the program's ports are fixed";
        }
        ollama = std::make_unique<FakeServer>(11434);
        ollama->on("/api/tags", 200, FakeAnswers::tags({"llama3"}));
        AppConfig::defaults().set("vyrAccessLevel", 5);
    }

    void TearDown() override
    {
        if (application) {
            EXPECT_EQ(application->terminate(), 0) << application->output().toStdString();
        }
    }

    /// The script has the program's path in $0.
    void launch(const QString &script)
    {
        application = std::make_unique<Program>("sh", QStringList{"-c", script, VYR_APPLICATION});
        ASSERT_TRUE(waitUntil([this] { return stranger.get("/health").status == 200; }));
        ASSERT_TRUE(waitUntil([] { return !tokenInSecretsFile().isEmpty(); }));
        client.token = tokenInSecretsFile();
    }

    std::unique_ptr<FakeServer> ollama;
    std::unique_ptr<Program> application;
    Client client{4200};
    const Client stranger{4200};
};

} // namespace

TEST_F(PeersTest, AResetDoesNotEraseTheAddress)
{
    // The reset arrives even before the connection is accepted.
    const auto gate = std::make_shared<QSemaphore>();
    Async::post(Async::serviceContext(), [gate] { gate->acquire(); });
    Peer(client.port, client.compose("POST", "/fs/mkdir", R"({"path":"~/Desktop/a"} )").chopped(1), "127.0.0.7")
        .reset();
    gate->release();

    ASSERT_TRUE(waitForLog("[Audit]"));
    EXPECT_THAT(logLines("[Audit]").first(), Holds("POST /fs/mkdir from 127.0.0.7"));
}

TEST_F(PeersTest, LateBytesDoNotCutTheAnswer)
{
    // Taken by the peer's kernel at once, left waiting in ours, and too large for both.
    for (const qsizetype size : {10, 1'000'000, 12'000'000}) {
        writeFile(inHome("Desktop/a"), QByteArray(size, 'a'));
        Peer peer(client.port, client.compose("GET", "/fs/read?path=~/Desktop/a"));
        ASSERT_TRUE(peer.waitForAnswer());
        onServices([] { });
        peer.write("\r\n");
        EXPECT_EQ(peer.answer().right(21), R"("path":"~/Desktop/a"})") << size;
    }
}

TEST_F(PeersTest, UploadsWithoutATokenTakeNoRoomFromThoseWithOne)
{
    const QByteArray upload = stranger.compose("POST", "/fs/write", QByteArray(Connection::maxRequestSize - 1000, ' '));
    std::vector<Peer> unfinished;
    for (int i = 0; i < 8; ++i) {
        unfinished.emplace_back(client.port, upload.chopped(1));
    }
    const QByteArray body = "{'level':4" + QByteArray(8 * 1024 * 1024, ' ') + '}';
    EXPECT_EQ(client.post("/control/level", body).status, 200);

    for (Peer &peer : unfinished) {
        peer.write(" ");
        EXPECT_THAT(peer.answer(), BeginsWith("HTTP/1.1 401"));
    }
}

TEST_F(PeersTest, TheAuditKeepsOnlyTheStartOfALongMethodAndPath)
{
    // One character to the eye, and the cut falls between two surrogates.
    const QString path = "/" + QString("\U000E0100").repeated(7000);
    EXPECT_EQ(stranger.send(QByteArray(30'000, 'M'), path.toUtf8()).status, 401);

    ASSERT_TRUE(waitUntil([this] { return !state.auditLog().isEmpty(); }));
    const AuditEntry entry = state.auditLog().first();
    EXPECT_EQ(entry.method, QString(32, u'M') + "…");
    EXPECT_EQ(entry.path, path.first(255) + "…");
    EXPECT_EQ(logLines("[Audit]"),
              QStringList{"[Audit] 🚫 " + entry.method + ' ' + entry.path + " from 127.0.0.1 — Auth failed"});
}

TEST_F(ProcessPeersTest, ACrowdWithoutATokenKeepsNobodyOut)
{
    launch(R"(ulimit -Sn 256; exec "$0")");
    const QByteArray command =
        client.compose("POST", "/exec/shell", R"({"command":"until [ -e ~/go ]; do sleep 0.01; done; ulimit -n"})");
    Peer running(client.port, command);
    Peer uploading(client.port, command.chopped(1));
    Peer hesitantElsewhere(client.port, command.first(1), "127.0.0.2");

    std::vector<Peer> crowd;
    for (int i = 0; i < 400; ++i) {
        crowd.emplace_back(client.port, i % 2 == 0 ? "G" : stranger.compose("POST", "/pair", "{}").chopped(1));
    }
    EXPECT_EQ(stranger.get("/health").status, 200);

    writeFile(inHome("go"), "");
    uploading.write(command.last(1));
    hesitantElsewhere.write(command.sliced(1));
    for (Peer *peer : {&running, &uploading, &hesitantElsewhere}) {
        EXPECT_THAT(peer->answer(), Holds(R"("stdout":"256\n")"));
    }
}

TEST_F(ProcessPeersTest, UnreadOutputStopsNeitherRequestsNorTheExit)
{
    ASSERT_EQ(::mkfifo(inHome("output").toUtf8(), 0600), 0);
    const FileDescriptor output(::open(inHome("output").toUtf8(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    launch(R"(exec "$0" >~/output)");
    const QByteArray request = stranger.compose("GET", '/' + QString("語").repeated(300).toUtf8());
    const auto flood = [&](int requests) {
        for (int i = 0; i < requests; ++i) {
            ASSERT_THAT(Peer(client.port, request).answer(), BeginsWith("HTTP/1.1 401"));
        }
    };

    ASSERT_NO_FATAL_FAILURE(flood(2000));
    QByteArray text;
    ASSERT_TRUE(waitUntil([&] {
        QByteArray block(64 * 1024, Qt::Uninitialized);
        text += block.first(std::max<ssize_t>(::read(output.get(), block.data(), block.size()), 0));
        return text.contains(" line(s) dropped");
    }));
    const int dropped = text.sliced(text.indexOf("[Log] ")).split(' ')[1].toInt();
    // A line or two of the start-up may be among them.
    EXPECT_NEAR(text.count("[Audit]") + dropped, 2005, 5);

    ASSERT_NO_FATAL_FAILURE(flood(200));
    EXPECT_EQ(application->terminate(), 0);
}

TEST_F(ProcessPeersTest, WithClosedOutputLinesLandInNoFile)
{
    launch(R"(exec "$0" >&- 2>&-)");
    EXPECT_EQ(application->terminate(), 0);
    EXPECT_EQ(readFile(Paths::dataFolder() + "/instance.lock"), "");
}
