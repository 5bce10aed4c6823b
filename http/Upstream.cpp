#include "http/Upstream.h"

#include "core/Json.h"
#include "http/Transport.h"
#include "platform/Log.h"

#include <QHostAddress>

namespace {

Failure findFault(const Upstream::Request &request)
{
    if (!request.url.isValid()) {
        return "Bad URL";
    }
    for (const auto &[name, value] : request.headers) {
        if (value.contains('\r') || value.contains('\n') || value.contains('\0')) {
            return "Invalid value for the header " + QString::fromLatin1(name);
        }
    }
    return std::nullopt;
}

bool isToLocalServer(const Upstream::Request &request)
{
    return request.url.scheme() == u"http" && request.peerName.isEmpty()
        && QHostAddress(request.url.host()).isLoopback();
}

} // namespace

namespace Upstream {

QUrl address(const QString &text)
{
    const QUrl url(text);
    const bool isWeb = url.scheme() == u"http" || url.scheme() == u"https";
    return url.isValid() && isWeb && !url.host().isEmpty() ? url : QUrl();
}

Request jsonPost(const QUrl &url, const QJsonObject &body, std::chrono::milliseconds timeout, Headers headers)
{
    headers.emplace_back("Content-Type", "application/json");
    return {"POST", url, std::move(headers), Json::compact(body), timeout};
}

Headers bearer(const QString &key)
{
    return {{"Authorization", "Bearer " + key.toUtf8()}};
}

Call::Call(const Request &request, std::stop_token stop)
    : m_stop(std::move(stop))
    , m_onStop(m_stop,
               [this] { QMetaObject::invokeMethod(&m_home, [this] { m_progress.notify(); }, Qt::QueuedConnection); })
    , m_refusal(findFault(request))
{
    if (!m_refusal && !m_stop.stop_requested()) {
        m_transport = isToLocalServer(request) ? Transport::overLoopback(request, m_progress)
                                               : Transport::overNetwork(request, m_progress);
    }
}

Call::~Call() = default;

QCoro::Task<int> Call::status()
{
    while (isWanted() && !m_transport->hasEnded() && m_transport->status() == 0) {
        co_await m_progress;
    }
    co_return isWanted() ? m_transport->status() : 0;
}

QCoro::Task<QByteArray> Call::read()
{
    while (isWanted()) {
        if (QByteArray bytes = m_transport->takeBody(); !bytes.isEmpty() || m_transport->hasEnded()) {
            co_return bytes;
        }
        co_await m_progress;
    }
    co_return {};
}

QCoro::Task<QByteArray> Call::readUpTo(qsizetype limit)
{
    QByteArray body;
    while (body.size() < limit) {
        const QByteArray piece = co_await read();
        if (piece.isEmpty()) {
            break;
        }
        body += piece;
    }
    body.truncate(limit);
    co_return body;
}

QByteArray Call::location() const
{
    return m_transport ? m_transport->location() : QByteArray();
}

Failure Call::failure() const
{
    if (m_stop.stop_requested()) {
        return "cancelled";
    }
    return m_transport ? m_transport->failure() : m_refusal;
}

bool Call::isWanted() const
{
    return m_transport && !m_stop.stop_requested();
}

QCoro::Task<Reply> send(Request request, std::stop_token stop)
{
    Call call(request, std::move(stop));
    Reply reply;
    reply.status = co_await call.status();
    reply.body = co_await call.readUpTo(request.bodyLimit);
    reply.location = call.location();
    reply.failure = call.failure();
    co_return reply;
}

QCoro::Task<std::optional<QByteArray>> bodyOrLog(Request request, QString logPrefix)
{
    const Reply reply = co_await send(std::move(request));
    if (reply.failure || reply.status != 200) {
        Log::line(logPrefix + reply.failure.value_or(QString::number(reply.status)));
        co_return std::nullopt;
    }
    co_return reply.body;
}

} // namespace Upstream
