#include "http/Listener.h"

#include "platform/Async.h"

#include <QTimer>

#include <arpa/inet.h>
#include <netinet/tcp.h>

#include <array>
#include <cerrno>
#include <vector>

using namespace std::chrono_literals;

namespace {

QString numericHost(const sockaddr_storage &peer)
{
    std::array<char, INET6_ADDRSTRLEN> text{};
    const in6_addr &v6 = reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr;
    if (peer.ss_family != AF_INET6) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(peer).sin_addr, text.data(), text.size());
    } else if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        ::inet_ntop(AF_INET, &v6.s6_addr[12], text.data(), text.size());
    } else {
        ::inet_ntop(AF_INET6, &v6, text.data(), text.size());
    }
    return QString::fromLatin1(text.data());
}

} // namespace

Listener::Listener(ConnectionHandler onConnection)
    : m_onConnection(std::move(onConnection))
{
    Q_ASSERT(Async::runsOn(Async::serviceContext()));
    setListenBacklogSize(SOMAXCONN);
}

bool Listener::listenOn(quint16 port)
{
    if (!listen(QHostAddress::Any, port)) {
        return false;
    }
    // Inherited by every connection: an event must leave when it is written, not when the last is acknowledged.
    const int on = 1;
    ::setsockopt(int(socketDescriptor()), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    pauseAccepting();
    m_peerWaiting = std::make_unique<QSocketNotifier>(socketDescriptor(), QSocketNotifier::Read);
    connect(m_peerWaiting.get(), &QSocketNotifier::activated, this, &Listener::acceptWaitingPeers);
    return true;
}

void Listener::acceptWaitingPeers()
{
    // Only so many in one turn of the event loop: quick clients must not starve the open streams, nor take every
    // descriptor before the connections dropped in their favour are closed.
    constexpr size_t maxPerTurn = 32;
    std::vector<std::pair<FileDescriptor, QString>> accepted;
    while (accepted.size() < maxPerTurn) {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        FileDescriptor socket(
            ::accept4(int(socketDescriptor()), reinterpret_cast<sockaddr *>(&peer), &size, SOCK_CLOEXEC));
        if (!socket.isOpen()) {
            handleAcceptError(errno);
            break;
        }
        accepted.emplace_back(std::move(socket), numericHost(peer));
    }
    for (auto &[socket, clientAddress] : accepted) {
        m_onConnection(std::move(socket), std::move(clientAddress));
    }
}

// UBSan needs descriptors of its own to check an object's type, and reports a fault when it gets none.
__attribute__((no_sanitize("vptr"))) void Listener::handleAcceptError(int error)
{
    if (error == EAGAIN || error == EINTR || error == ECONNABORTED) {
        return;
    }
    m_peerWaiting->setEnabled(false);
    if (error == EBADF || error == EINVAL || error == ENOTSOCK) {
        Q_EMIT failed(qt_error_string(error));
    } else {
        // Every other error passes, such as no descriptor left.
        QTimer::singleShot(100ms, this, [this] { m_peerWaiting->setEnabled(true); });
    }
}
