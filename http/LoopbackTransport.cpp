#include "http/ResponseParser.h"
#include "http/Transport.h"
#include "platform/FileDescriptor.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace Upstream {
namespace {

using Clock = std::chrono::steady_clock;

/// The local model server is asked one thing after another (a chat, then the memory's calls), and on loopback a new
/// connection costs more than the exchange it carries. Idle connections are kept a while, a few for each server.
constexpr qsizetype idleConnectionsPerServer = 4;
constexpr auto idleLifetime = std::chrono::seconds(10);

QByteArray serialize(const Request &request)
{
    const QByteArray target = request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    const QByteArray authority = request.url.authority().toLatin1();
    const QByteArray length = request.method == "GET" ? QByteArray() : QByteArray::number(request.body.size());
    qsizetype size =
        request.method.size() + target.size() + authority.size() + length.size() + request.body.size() + 64;
    for (const auto &[name, value] : request.headers) {
        size += name.size() + value.size() + 4;
    }
    // One buffer of the right size, since a chat's body can be large and the request leaves in one piece.
    QByteArray bytes;
    bytes.reserve(size);
    bytes.append(request.method).append(' ').append(target).append(" HTTP/1.1\r\nHost: ").append(authority);
    bytes.append("\r\n");
    for (const auto &[name, value] : request.headers) {
        bytes.append(name).append(": ").append(value).append("\r\n");
    }
    if (!length.isEmpty()) {
        bytes.append("Content-Length: ").append(length).append("\r\n");
    }
    return bytes.append("\r\n").append(request.body);
}

bool isRepeatable(const Request &request)
{
    return request.isRepeatable || request.method == "GET" || request.method == "HEAD" || request.method == "PUT"
        || request.method == "DELETE" || request.method == "OPTIONS";
}

/// Answers whether the connection is made or under way.
bool beginConnecting(int socket, const QHostAddress &host, quint16 port)
{
    const auto connectTo = [socket](const auto &address) {
        return ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            || errno == EINPROGRESS;
    };
    if (host.protocol() == QAbstractSocket::IPv4Protocol) {
        return connectTo(
            sockaddr_in{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(host.toIPv4Address())}});
    }
    sockaddr_in6 address{.sin6_family = AF_INET6, .sin6_port = htons(port)};
    std::memcpy(&address.sin6_addr, host.toIPv6Address().c, sizeof address.sin6_addr);
    return connectTo(address);
}

/// One TCP connection, with the notifier that tells whoever holds it that it can be read.
struct Connection {
    explicit Connection(FileDescriptor descriptor)
        : socket(std::move(descriptor))
        , readable(socket.get(), QSocketNotifier::Read)
    {
        // A copy, since the handler may hand the connection on and set another.
        QObject::connect(&readable, &QSocketNotifier::activated, &readable, [this] {
            if (const std::function<void()> handler = onReadable) {
                handler();
            }
        });
    }
    Q_DISABLE_COPY_MOVE(Connection)

    FileDescriptor socket;
    QSocketNotifier readable;
    std::function<void()> onReadable;
    Clock::time_point idleSince;
};

/// The idle connections of one thread. Each thread that makes calls has its own, since a socket notifier belongs to
/// the thread that made it; it goes when the thread finishes.
class Pool
{
public:
    static Pool &ofThisThread()
    {
        thread_local Pool *pool = nullptr;
        if (!pool) {
            pool = new Pool;
            QObject::connect(
                QThread::currentThread(), &QThread::finished, &pool->m_sweeper,
                [] { delete std::exchange(pool, nullptr); }, Qt::DirectConnection);
        }
        return *pool;
    }

    /// A connection that the server has not closed, or nothing.
    std::unique_ptr<Connection> take(const QString &server)
    {
        const auto found = m_idle.find(server);
        while (found != m_idle.end() && !found->second.empty()) {
            std::unique_ptr<Connection> connection = std::move(found->second.back());
            found->second.pop_back();
            char byte;
            // Anything to read, or the end, means that it cannot carry a new exchange.
            if (::recv(connection->socket.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN) {
                connection->onReadable = nullptr;
                return connection;
            }
            closeLater(std::move(connection));
        }
        return nullptr;
    }

    void keep(const QString &server, std::unique_ptr<Connection> connection)
    {
        std::vector<std::unique_ptr<Connection>> &idle = m_idle[server];
        if (idle.size() >= idleConnectionsPerServer) {
            closeLater(std::move(idle.front()));
            idle.erase(idle.begin());
        }
        Connection *kept = idle.emplace_back(std::move(connection)).get();
        kept->idleSince = Clock::now();
        kept->onReadable = [this, server, kept] { drop(server, kept); };
        if (!m_sweeper.isActive()) {
            m_sweeper.start(idleLifetime);
        }
    }

    /// On a later turn of the event loop, since closing a socket takes long enough to be felt by a client who waits.
    void closeLater(std::unique_ptr<Connection> connection)
    {
        connection->onReadable = nullptr;
        connection->readable.setEnabled(false);
        QMetaObject::invokeMethod(&m_sweeper, [connection = std::move(connection)] { }, Qt::QueuedConnection);
    }

private:
    Pool()
    {
        m_sweeper.setSingleShot(true);
        m_sweeper.callOnTimeout(&m_sweeper, [this] { sweep(); });
    }

    /// The server closed it, or said something unasked.
    void drop(const QString &server, Connection *connection)
    {
        std::vector<std::unique_ptr<Connection>> &idle = m_idle[server];
        const auto found =
            std::ranges::find_if(idle, [connection](const auto &candidate) { return candidate.get() == connection; });
        if (found != idle.end()) {
            closeLater(std::move(*found));
            idle.erase(found);
        }
    }

    void sweep()
    {
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> nextExpiry;
        for (auto server = m_idle.begin(); server != m_idle.end();) {
            std::erase_if(server->second, [&](std::unique_ptr<Connection> &connection) {
                if (now - connection->idleSince < idleLifetime) {
                    nextExpiry =
                        std::min(nextExpiry.value_or(Clock::time_point::max()), connection->idleSince + idleLifetime);
                    return false;
                }
                closeLater(std::move(connection));
                return true;
            });
            server = server->second.empty() ? m_idle.erase(server) : std::next(server);
        }
        if (nextExpiry) {
            m_sweeper.start(std::chrono::ceil<std::chrono::milliseconds>(*nextExpiry - now));
        }
    }

    std::map<QString, std::vector<std::unique_ptr<Connection>>> m_idle;
    /// Also the context of the deferred closes.
    QTimer m_sweeper;
};

/// On the bare descriptor, because a loopback connection stands as soon as connect() returns: the request leaves at
/// once, where QTcpSocket would take two turns of the event loop.
class LoopbackTransport final : public Transport
{
public:
    LoopbackTransport(const Request &request, Async::Event &progress)
        : m_progress(progress)
        , m_host(request.url.host())
        , m_port(quint16(request.url.port(80)))
        , m_server(request.url.host() + ':' + QString::number(m_port))
        , m_request(serialize(request))
        , m_isRepeatable(isRepeatable(request))
    {
        m_silence.callOnTimeout(&m_silence, [this] { fail(timedOut); });
        m_silence.start(request.timeout);
        m_connection = Pool::ofThisThread().take(m_server);
        m_isReused = m_connection != nullptr;
        if (!m_connection && !connect()) {
            return;
        }
        begin();
    }

    ~LoopbackTransport() override
    {
        if (m_connection) {
            Pool::ofThisThread().closeLater(std::move(m_connection));
        }
    }
    Q_DISABLE_COPY_MOVE(LoopbackTransport)

    [[nodiscard]] int status() const override { return m_parser.status(); }
    [[nodiscard]] QByteArray location() const override { return {}; }
    [[nodiscard]] QByteArray takeBody() override { return m_parser.takeBody(); }
    [[nodiscard]] bool hasEnded() const override { return m_parser.isComplete() || m_failure; }
    [[nodiscard]] Failure failure() const override { return m_failure; }

private:
    /// Answers whether there is a connection, made or under way.
    bool connect()
    {
        const int family = m_host.protocol() == QAbstractSocket::IPv4Protocol ? AF_INET : AF_INET6;
        FileDescriptor socket(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!socket.isOpen() || !beginConnecting(socket.get(), m_host, m_port)) {
            fail(Files::lastError());
            return false;
        }
        m_connection = std::make_unique<Connection>(std::move(socket));
        return true;
    }

    void begin()
    {
        m_connection->onReadable = [this] { read(); };
        if (!write()) {
            return;
        }
        if (m_sent < m_request.size()) {
            m_writable.emplace(m_connection->socket.get(), QSocketNotifier::Write);
            QObject::connect(&*m_writable, &QSocketNotifier::activated, &*m_writable,
                             [this] { std::ignore = write(); });
        }
    }

    /// False when it failed, and this may be gone.
    bool write()
    {
        const ssize_t count =
            ::send(m_connection->socket.get(), m_request.constData() + m_sent, m_request.size() - m_sent, MSG_NOSIGNAL);
        if (count >= 0) {
            m_sent += count;
        } else if (errno == EPIPE || errno == ECONNRESET) {
            // The server may have answered before it hung up.
            m_sent = m_request.size();
        } else if (errno != EAGAIN) {
            fail(Files::lastError());
            return false;
        }
        if (m_sent == m_request.size()) {
            m_writable.reset();
        }
        return true;
    }

    void read()
    {
        std::array<char, 64 * 1024> block;
        const ssize_t count = ::recv(m_connection->socket.get(), block.data(), block.size(), 0);
        if (count > 0) {
            m_silence.start();
            m_parser.feed(QByteArrayView(block.data(), count));
            if (m_parser.isMalformed()) {
                fail("The answer is not HTTP");
                return;
            }
            if (m_parser.isComplete()) {
                finish();
            }
            m_progress.notify();
        } else if (count == 0 || errno == ECONNRESET) {
            // A kept-alive connection may have been closed by the server just as it was taken.
            if (m_isReused && !m_parser.hasBegun() && m_isRepeatable) {
                retry();
                return;
            }
            m_parser.finish();
            fail("Connection closed");
        } else if (errno != EAGAIN) {
            fail(Files::lastError());
        }
    }

    void retry()
    {
        Pool::ofThisThread().closeLater(std::move(m_connection));
        m_writable.reset();
        m_isReused = false;
        m_sent = 0;
        m_parser = {};
        if (connect()) {
            begin();
        }
    }

    /// The answer is whole: the connection goes back to the pool if it can carry another exchange.
    void finish()
    {
        m_silence.stop();
        m_writable.reset();
        if (m_parser.leavesConnectionOpen() && m_sent == m_request.size()) {
            Pool::ofThisThread().keep(m_server, std::move(m_connection));
        } else {
            Pool::ofThisThread().closeLater(std::move(m_connection));
        }
    }

    /// Once the answer is complete, nothing is a failure any more. The waiter may destroy this before it returns.
    void fail(const QString &description)
    {
        if (!hasEnded()) {
            m_failure = description;
        }
        m_silence.stop();
        m_writable.reset();
        if (m_connection) {
            Pool::ofThisThread().closeLater(std::move(m_connection));
        }
        m_progress.notify();
    }

    Async::Event &m_progress;
    const QHostAddress m_host;
    const quint16 m_port;
    const QString m_server;
    const QByteArray m_request;
    const bool m_isRepeatable;
    qsizetype m_sent = 0;
    bool m_isReused = false;
    std::unique_ptr<Connection> m_connection;
    std::optional<QSocketNotifier> m_writable;
    QTimer m_silence;
    ResponseParser m_parser;
    Failure m_failure;
};

} // namespace

std::unique_ptr<Transport> Transport::overLoopback(const Request &request, Async::Event &progress)
{
    return std::make_unique<LoopbackTransport>(request, progress);
}

} // namespace Upstream
