#include "http/ResponseParser.h"
#include "http/Transport.h"
#include "platform/FileDescriptor.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace Upstream {
namespace {

QByteArray serialize(const Request &request)
{
    QByteArray bytes = request.method + ' ' + request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                     + " HTTP/1.1\r\nHost: " + request.url.authority().toLatin1() + "\r\nConnection: close\r\n";
    for (const auto &[name, value] : request.headers) {
        bytes += name + ": " + value + "\r\n";
    }
    if (request.method != "GET") {
        bytes += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    }
    return bytes + "\r\n" + request.body;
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

/// On the bare descriptor, because a loopback connection stands as soon as connect() returns: the request leaves at
/// once, where QTcpSocket would take two turns of the event loop.
class LoopbackTransport final : public Transport
{
public:
    LoopbackTransport(const Request &request, Async::Event &progress)
        : m_progress(progress)
        , m_unsent(serialize(request))
    {
        const QHostAddress host(request.url.host());
        const int family = host.protocol() == QAbstractSocket::IPv4Protocol ? AF_INET : AF_INET6;
        m_socket = FileDescriptor(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!m_socket.isOpen() || !beginConnecting(m_socket.get(), host, quint16(request.url.port(80)))) {
            m_failure = Files::lastError();
            return;
        }
        write();
        if (m_failure) {
            return;
        }

        m_silence.callOnTimeout(&m_silence, [this] { fail(timedOut); });
        m_silence.start(request.timeout);
        watch(m_readable, QSocketNotifier::Read, &LoopbackTransport::read);
        if (!m_unsent.isEmpty()) {
            watch(m_writable, QSocketNotifier::Write, &LoopbackTransport::write);
        }
    }

    ~LoopbackTransport() override
    {
        // Closed later, since that takes long enough to be felt by the client who waits for this answer.
        Async::post(Async::currentContext(), [socket = std::move(m_socket)] { });
    }
    Q_DISABLE_COPY_MOVE(LoopbackTransport)

    [[nodiscard]] int status() const override { return m_parser.status(); }
    [[nodiscard]] QByteArray location() const override { return {}; }
    [[nodiscard]] QByteArray takeBody() override { return m_parser.takeBody(); }
    [[nodiscard]] bool hasEnded() const override { return m_parser.isComplete() || m_failure; }
    [[nodiscard]] Failure failure() const override { return m_failure; }

private:
    void watch(std::optional<QSocketNotifier> &notifier, QSocketNotifier::Type direction,
               void (LoopbackTransport::*handler)())
    {
        notifier.emplace(m_socket.get(), direction);
        QObject::connect(&*notifier, &QSocketNotifier::activated, &*notifier, [this, handler] { (this->*handler)(); });
    }

    void write()
    {
        const ssize_t count = ::send(m_socket.get(), m_unsent.constData(), m_unsent.size(), MSG_NOSIGNAL);
        if (count >= 0) {
            m_unsent.remove(0, count);
        } else if (errno == EPIPE || errno == ECONNRESET) {
            // The server may have answered before it hung up.
            m_unsent.clear();
        } else if (errno != EAGAIN) {
            fail(Files::lastError());
            return;
        }
        if (m_unsent.isEmpty()) {
            m_writable.reset();
        }
    }

    void read()
    {
        std::array<char, 64 * 1024> block;
        const ssize_t count = ::recv(m_socket.get(), block.data(), block.size(), 0);
        if (count > 0) {
            m_silence.start();
            m_parser.feed(QByteArrayView(block.data(), count));
            if (m_parser.isMalformed()) {
                fail("The answer is not HTTP");
            } else {
                m_progress.notify();
            }
        } else if (count == 0 || errno == ECONNRESET) {
            m_parser.finish();
            fail("Connection closed");
        } else if (errno != EAGAIN) {
            fail(Files::lastError());
        }
    }

    /// Once the answer is complete, nothing is a failure any more.
    void fail(const QString &description)
    {
        if (!hasEnded()) {
            m_failure = description;
        }
        m_readable.reset();
        m_writable.reset();
        m_progress.notify();
    }

    Async::Event &m_progress;
    QByteArray m_unsent;
    FileDescriptor m_socket;
    std::optional<QSocketNotifier> m_readable;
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
