#include "http/Connection.h"

#include "platform/Async.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTimer>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

using namespace std::chrono_literals;

namespace {

constexpr qsizetype maxReadSize = 4 * 1024 * 1024;

// The large uploads of authenticated clients share one budget.
constexpr qsizetype maxUnfinishedBytes = 8 * Connection::maxRequestSize;
qsizetype unfinishedBytes = 0;

/// Oldest first.
QList<Connection *> strangers;

qsizetype maxStrangers()
{
    static const qsizetype count = [] {
        rlimit descriptors{};
        ::getrlimit(RLIMIT_NOFILE, &descriptors);
        return qsizetype(std::min<rlim_t>(descriptors.rlim_cur / 2, 1024));
    }();
    return count;
}

/// Drops the oldest connection of the host that has the most, so that a crowd from one host pushes out only its own.
void dropOneStranger()
{
    QHash<QString, int> perHost;
    for (const Connection *stranger : std::as_const(strangers)) {
        ++perHost[stranger->clientAddress()];
    }
    const auto chosen = std::ranges::max_element(
        strangers, {}, [&](const Connection *stranger) { return perHost.value(stranger->clientAddress()); });
    strangers.takeAt(chosen - strangers.begin())->cancel();
}

bool isTooLarge(QByteArrayView request, qsizetype discarded)
{
    return request.size() + discarded > Connection::maxRequestSize
        || (request.size() > Connection::maxHeadSize && !request.first(Connection::maxHeadSize).contains(endOfHead));
}

} // namespace

Connection::Connection(FileDescriptor socket, QString clientAddress, std::chrono::milliseconds patience)
    : m_socket(std::move(socket))
    , m_clientAddress(std::move(clientAddress))
    , m_patience(patience)
{
    Q_ASSERT(Async::runsOn(Async::serviceContext()));
    if (strangers.size() >= maxStrangers()) {
        dropOneStranger();
    }
    strangers.append(this);
}

Connection::~Connection()
{
    strangers.removeOne(this);
}

QCoro::Task<QByteArray> Connection::receiveFullRequest(bool (*hasToken)(const HTTPRequest &head))
{
    QByteArray request;
    QByteArray head;
    qsizetype discarded = 0;
    qsizetype counted = 0;
    const auto uncount = qScopeGuard([&] { unfinishedBytes -= counted; });

    do {
        const Input input = receiveInto(request);
        if (m_stop.stop_requested()) {
            break;
        }
        if (isTooLarge(request, discarded)) {
            refuseAsTooLarge();
            break;
        }
        if (input == Input::ended || (input == Input::bytes && isRequestComplete(request, discarded))) {
            co_return std::move(discarded > 0 ? head : request);
        }

        if (head.isEmpty() && request.contains(endOfHead)) {
            head = request.first(request.indexOf(endOfHead) + endOfHead.size());
            if (const std::optional<HTTPRequest> parsed = HTTPRequest::parse(head); parsed && hasToken(*parsed)) {
                markAuthenticated();
            }
        }
        const qsizetype bodySize = request.size() - head.size();
        if (bodySize > maxHeadSize && !m_isAuthenticated) {
            discarded += bodySize;
            request = head;
        } else if (bodySize > maxHeadSize) {
            unfinishedBytes += request.size() - std::exchange(counted, request.size());
            if (unfinishedBytes > maxUnfinishedBytes) {
                refuseAsTooLarge();
                break;
            }
        }
    } while (co_await becomesReady(QSocketNotifier::Read, m_patience));
    co_return {};
}

void Connection::markAuthenticated()
{
    m_isAuthenticated = true;
    strangers.removeOne(this);
}

void Connection::send(const HTTPResponse &response)
{
    write(response.serialize());
}

void Connection::sendStreamHeaders()
{
    watchForDisconnect();
    write("HTTP/1.1 200 OK\r\n"
          "Content-Type: text/event-stream\r\n"
          "Cache-Control: no-cache\r\n"
          "Connection: keep-alive\r\n"
          "Access-Control-Allow-Origin: *\r\n"
          "\r\n");
}

void Connection::sendSSEChunk(const QByteArray &data)
{
    write("data: " + data + "\n\n");
}

void Connection::sendSSEDone()
{
    sendSSEChunk("[DONE]");
}

QCoro::Task<> Connection::finish()
{
    if (!m_draining.isReady()) {
        co_await m_draining;
    }
    if (m_stop.stop_requested()) {
        co_return;
    }
    m_peerWatcher.reset();

    // A closed socket answers any byte from the peer with a reset, and throws away what it has not delivered yet. So
    // it stays open until the answer is acknowledged and the peer is silent (RFC 9112, section 9.6).
    const bool isDelivered = !hasUnacknowledgedBytes();
    ::shutdown(m_socket.get(), SHUT_WR);
    if (isDelivered && !m_isStillSending) {
        co_return;
    }
    for (const QDeadlineTimer deadline(m_patience); !deadline.hasExpired();) {
        const bool hasInput = co_await becomesReady(QSocketNotifier::Read, 1s);
        if (QByteArray late; hasInput ? receiveInto(late) == Input::ended : !hasUnacknowledgedBytes()) {
            break;
        }
    }
}

void Connection::cancel()
{
    // The descriptor stays open until we are destroyed; shutting it down wakes whatever waits on it.
    ::shutdown(m_socket.get(), SHUT_RDWR);
    m_outbox.clear();
    if (m_peerWatcher) {
        m_peerWatcher->setEnabled(false);
    }
    m_stop.request_stop();
}

Connection::Input Connection::receiveInto(QByteArray &buffer)
{
    // One block serves all connections: they share a thread, and it is emptied before anything else runs.
    static std::array<char, maxReadSize> block;
    const ssize_t count = TEMP_FAILURE_RETRY(::recv(m_socket.get(), block.data(), block.size(), MSG_DONTWAIT));
    if (count > 0) {
        buffer.append(block.data(), count);
        return Input::bytes;
    }
    return count < 0 && errno == EAGAIN ? Input::nothingYet : Input::ended;
}

QCoro::Task<bool> Connection::becomesReady(QSocketNotifier::Type direction, std::chrono::milliseconds timeout)
{
    Async::Event woken;
    bool ready = false;
    {
        const QSocketNotifier notifier(m_socket.get(), direction);
        QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&] {
            ready = true;
            woken.notify();
        });
        QTimer timer;
        timer.callOnTimeout(&timer, [&] { woken.notify(); });
        timer.start(timeout);
        co_await woken;
    }
    co_return ready;
}

void Connection::refuseAsTooLarge()
{
    m_isStillSending = true;
    send(HTTPResponse::error(413, "Request too large"));
}

void Connection::watchForDisconnect()
{
    // A peer that ended its side before the stream began may just have finished sending. If it is really gone,
    // it answers the head with a reset, which shows as an exception.
    QByteArray discarded;
    const bool hasEndedItsSide = receiveInto(discarded) == Input::ended;
    m_peerWatcher = std::make_unique<QSocketNotifier>(m_socket.get(), hasEndedItsSide ? QSocketNotifier::Exception
                                                                                      : QSocketNotifier::Read);
    QObject::connect(m_peerWatcher.get(), &QSocketNotifier::activated, m_peerWatcher.get(), [this] {
        if (QByteArray stray; receiveInto(stray) == Input::ended) {
            cancel();
        }
    });
}

void Connection::write(const QByteArray &bytes)
{
    if (m_stop.stop_requested()) {
        return;
    }
    m_outbox += bytes;
    if (m_draining.isReady()) {
        m_draining = drainOutbox();
    }
}

void Connection::writeWhatFits()
{
    if (m_outbox.isEmpty()) {
        return;
    }
    const ssize_t count =
        TEMP_FAILURE_RETRY(::send(m_socket.get(), m_outbox.constData(), m_outbox.size(), MSG_DONTWAIT | MSG_NOSIGNAL));
    if (count == m_outbox.size()) {
        m_outbox.clear();
    } else if (count >= 0) {
        m_outbox.remove(0, count);
    } else if (errno != EAGAIN) {
        cancel();
    }
}

QCoro::Task<> Connection::drainOutbox()
{
    for (writeWhatFits(); !m_outbox.isEmpty(); writeWhatFits()) {
        if (!co_await becomesReady(QSocketNotifier::Write, m_patience)) {
            cancel();
        }
    }
}

bool Connection::hasUnacknowledgedBytes() const
{
    int count = 0;
    return ::ioctl(m_socket.get(), SIOCOUTQ, &count) == 0 && count > 0;
}
