#pragma once

#include "platform/Async.h"
#include "platform/Files.h"

#include <QJsonObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <limits>
#include <stop_token>

/// Outbound HTTP, on any thread with an event loop. A call stays on the thread that made it.
namespace Upstream {

class Transport;

using Headers = QList<std::pair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method = "GET";
    QUrl url;
    Headers headers{};
    QByteArray body{};
    /// How long the exchange may stay silent.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    /// Redirects within the origin only: the headers may carry a key.
    bool followsRedirects = true;
    /// When `url` names a numeric address: the host name that its certificate must be valid for.
    QString peerName{};
    /// Reading stops here, and the body is cut.
    qsizetype bodyLimit = std::numeric_limits<qsizetype>::max();
    /// Whether the server may be sent it twice, as it may be with GET, PUT, DELETE: a call whose kept-alive
    /// connection turns out to have been closed before its answer began is then sent once more.
    bool isRepeatable = false;
};

struct Reply {
    /// 0 when no head arrived.
    int status = 0;
    QByteArray body{};
    QByteArray location{};
    /// A failure of the transport. An error status is an answer like any other.
    Failure failure{};
};

/// Invalid unless the text is a well-formed http or https address.
[[nodiscard]] QUrl address(const QString &text);

[[nodiscard]] Request jsonPost(const QUrl &url, const QJsonObject &body, std::chrono::milliseconds timeout,
                               Headers headers = {});
[[nodiscard]] Headers bearer(const QString &key);

/// One exchange whose answer is read as it arrives. Destroying it, or a stop request, cancels it.
class Call
{
public:
    explicit Call(const Request &request, std::stop_token stop = {});
    ~Call();
    Q_DISABLE_COPY_MOVE(Call)

    /// The status, or 0 when the exchange failed before the head.
    QCoro::Task<int> status();
    /// The next bytes of the body; empty at its end and after a failure.
    QCoro::Task<QByteArray> read();
    /// The rest of the body, cut at `limit`.
    QCoro::Task<QByteArray> readUpTo(qsizetype limit);

    [[nodiscard]] QByteArray location() const;
    /// Never holds the address, which may carry a token.
    [[nodiscard]] Failure failure() const;

private:
    /// Whether it was sent and has not been cancelled.
    [[nodiscard]] bool isWanted() const;

    Async::Event m_progress;
    std::stop_token m_stop;
    /// Of the call's own thread, where a stop requested on any thread resumes the waiter.
    QObject m_home;
    std::stop_callback<std::function<void()>> m_onStop;
    Failure m_refusal;
    std::unique_ptr<Transport> m_transport;
};

/// Sends the request and awaits the whole answer.
QCoro::Task<Reply> send(Request request, std::stop_token stop = {});

/// The body of a 200 answer. For any other outcome, logs the status or the failure after `logPrefix`.
QCoro::Task<std::optional<QByteArray>> bodyOrLog(Request request, QString logPrefix);

} // namespace Upstream
