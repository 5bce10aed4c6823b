#include "core/Upstream.h"

#include "core/Json.h"
#include "platform/Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <vector>

namespace {

/// A QNetworkAccessManager opens six connections to a host and queues further requests behind them: a seventh chat
/// would wait for a whole answer to end. So a manager is given six calls at a time, and more are made as needed.
std::shared_ptr<QNetworkAccessManager *const> takeSeat()
{
    constexpr long seatsPerManager = 6;
    static std::vector<std::shared_ptr<QNetworkAccessManager *const>> managers;

    for (const auto &manager : managers) {
        if (manager.use_count() <= seatsPerManager) {
            return manager;
        }
    }
    auto *manager = new QNetworkAccessManager;
    QObject::connect(QThread::currentThread(), &QThread::finished, manager, &QObject::deleteLater);
    return managers.emplace_back(std::make_shared<QNetworkAccessManager *const>(manager));
}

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

QNetworkRequest toNetworkRequest(const Upstream::Request &request)
{
    QNetworkRequest result(request.url);
    for (const auto &[name, value] : request.headers) {
        result.setRawHeader(name, value);
    }
    result.setTransferTimeout(int(request.timeout.count()));
    result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.followsRedirects
                                                                      ? QNetworkRequest::SameOriginRedirectPolicy
                                                                      : QNetworkRequest::ManualRedirectPolicy);
    // One client's request must leave nothing behind for the next one's.
    result.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    if (!request.peerName.isEmpty()) {
        result.setPeerVerifyName(request.peerName);
        // HTTP/2 would name the numeric address as the authority, whatever the Host header says.
        result.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    return result;
}

bool isTransportError(QNetworkReply::NetworkError error, int status)
{
    // Qt also reports error statuses as errors, with the codes from ContentAccessDenied on.
    return error != QNetworkReply::NoError && (status < 400 || error < QNetworkReply::ContentAccessDenied);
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
    , m_onStop(m_stop, [this] { m_progress.notifyLater(); })
    , m_refusal(findFault(request))
{
    if (m_refusal || m_stop.stop_requested()) {
        return;
    }
    auto seat = takeSeat();
    QNetworkAccessManager *manager = *seat;
    m_seat = std::move(seat);
    m_reply = request.method == "GET"
                ? manager->get(toNetworkRequest(request))
                : manager->sendCustomRequest(toNetworkRequest(request), request.method, request.body);

    const auto wake = [this] { m_progress.notify(); };
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply, wake);
    QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, wake);
    QObject::connect(m_reply, &QNetworkReply::finished, m_reply, wake);
}

Call::~Call()
{
    if (m_reply) {
        // We may be inside one of its signals. Deleting a reply that still runs closes its connection.
        QObject::disconnect(m_reply, &QNetworkReply::metaDataChanged, m_reply, nullptr);
        QObject::disconnect(m_reply, &QNetworkReply::readyRead, m_reply, nullptr);
        QObject::disconnect(m_reply, &QNetworkReply::finished, m_reply, nullptr);
        m_reply->deleteLater();
    }
}

QCoro::Task<int> Call::status()
{
    // The head of a redirect that is being followed is not the answer's.
    const auto isRedirect = [this] { return receivedStatus() / 100 == 3; };
    while (!hasEnded() && (receivedStatus() == 0 || (isRedirect() && m_reply->bytesAvailable() == 0))) {
        co_await m_progress;
    }
    co_return receivedStatus();
}

QCoro::Task<QByteArray> Call::read()
{
    while (!hasEnded() && m_reply->bytesAvailable() == 0) {
        co_await m_progress;
    }
    co_return m_reply && m_reply->isOpen() && !m_stop.stop_requested() ? m_reply->readAll() : QByteArray();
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

QByteArray Call::header(const QByteArray &name) const
{
    return m_reply ? m_reply->rawHeader(name) : QByteArray();
}

Failure Call::failure() const
{
    if (m_stop.stop_requested()) {
        return "cancelled";
    }
    if (!m_reply) {
        return m_refusal;
    }
    // Nothing but its transfer time-out ever aborts the reply.
    if (m_reply->error() == QNetworkReply::OperationCanceledError) {
        return "The request timed out";
    }
    if (!isTransportError(m_reply->error(), receivedStatus())) {
        return std::nullopt;
    }
    return m_reply->errorString().replace(m_reply->url().toString(), m_reply->url().host());
}

bool Call::hasEnded() const
{
    return !m_reply || m_reply->isFinished() || m_stop.stop_requested();
}

int Call::receivedStatus() const
{
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QCoro::Task<Reply> send(Request request, std::stop_token stop)
{
    Call call(request, std::move(stop));
    Reply reply;
    reply.status = co_await call.status();
    reply.body = co_await call.readUpTo(request.bodyLimit);
    reply.location = call.header("Location");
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
