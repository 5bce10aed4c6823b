#include "http/Transport.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <map>
#include <vector>

namespace Upstream {
namespace {

/// A manager, and how many of its calls to each plain-HTTP origin wait to be sent.
struct Manager {
    QNetworkAccessManager *manager;
    std::map<QString, int> unsent{};
};

using Seat = std::shared_ptr<Manager>;

/// A QNetworkAccessManager opens six connections to a host and queues further requests behind them: a seventh chat
/// would wait for a whole answer to end. So a manager is given six calls at a time, and more are made as needed.
/// Each thread has its own, since a manager serves the thread that made it.
Seat takeSeat()
{
    constexpr long seatsPerManager = 6;
    thread_local std::vector<Seat> managers;

    for (const auto &manager : managers) {
        if (manager.use_count() <= seatsPerManager) {
            return manager;
        }
    }
    auto *manager = new QNetworkAccessManager;
    QObject::connect(QThread::currentThread(), &QThread::finished, manager, &QObject::deleteLater);
    return managers.emplace_back(std::make_shared<Manager>(manager));
}

/// For a plain-HTTP name with addresses of both families, Qt 6.4 races one connection of each family, and once one
/// stands it sends that connection's request but leaves the other queued requests waiting until a call ends or
/// another is made: calls held side by side would run one at a time. A name with no IPv6 route, or with `::1` that
/// nothing listens on, is such a name. Another request to the host wakes the queue; a connection made ahead of need
/// is the one that carries nothing else.
QString originThatMayStall(const QUrl &url)
{
    const bool isName = QHostAddress(url.host()).isNull();
    return url.scheme() == u"http" && isName ? url.host() + ':' + QString::number(url.port(80)) : QString();
}

QNetworkRequest toNetworkRequest(const Request &request)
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

class NetworkTransport final : public Transport
{
public:
    NetworkTransport(const Request &request, Async::Event &progress)
        : m_origin(originThatMayStall(request.url))
    {
        QNetworkAccessManager *manager = m_seat->manager;
        m_reply = request.method == "GET"
                    ? manager->get(toNetworkRequest(request))
                    : manager->sendCustomRequest(toNetworkRequest(request), request.method, request.body);

        const auto wake = [&progress] { progress.notify(); };
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, &m_context, wake);
        QObject::connect(m_reply, &QNetworkReply::readyRead, &m_context, wake);
        QObject::connect(m_reply, &QNetworkReply::finished, &m_context, wake);
        if (!m_origin.isEmpty()) {
            ++m_seat->unsent[m_origin];
            QObject::connect(m_reply, &QNetworkReply::requestSent, &m_context, [this, url = request.url] {
                if (leaveQueue() && m_seat->unsent[m_origin] > 0) {
                    m_seat->manager->connectToHost(url.host(), quint16(url.port(80)));
                }
            });
            QObject::connect(m_reply, &QNetworkReply::finished, &m_context, [this] { leaveQueue(); });
        }
    }

    // Later, since we may be inside one of its signals.
    ~NetworkTransport() override
    {
        leaveQueue();
        m_reply->deleteLater();
    }
    Q_DISABLE_COPY_MOVE(NetworkTransport)

    [[nodiscard]] int status() const override
    {
        // The head of a redirect that may yet be followed is not the answer's. Once a body arrives it is, and the
        // caller must get to read that body, or nothing would bound it.
        const int received = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return received / 100 == 3 && !hasEnded() && m_reply->bytesAvailable() == 0 ? 0 : received;
    }

    [[nodiscard]] QByteArray location() const override { return m_reply->rawHeader("Location"); }
    [[nodiscard]] QByteArray takeBody() override { return m_reply->isOpen() ? m_reply->readAll() : QByteArray(); }
    [[nodiscard]] bool hasEnded() const override { return m_reply->isFinished(); }

    [[nodiscard]] Failure failure() const override
    {
        // Nothing but its transfer time-out ever aborts the reply.
        if (m_reply->error() == QNetworkReply::OperationCanceledError) {
            return timedOut;
        }
        if (!isTransportError(m_reply->error(), status())) {
            return std::nullopt;
        }
        return m_reply->errorString().replace(m_reply->url().toString(), m_reply->url().host());
    }

private:
    /// Answers whether it was still counted among the unsent.
    bool leaveQueue()
    {
        if (m_origin.isEmpty() || !std::exchange(m_isUnsent, false)) {
            return false;
        }
        --m_seat->unsent[m_origin];
        return true;
    }

    const Seat m_seat = takeSeat();
    const QString m_origin;
    bool m_isUnsent = true;
    QNetworkReply *m_reply;
    QObject m_context;
};

} // namespace

std::unique_ptr<Transport> Transport::overNetwork(const Request &request, Async::Event &progress)
{
    return std::make_unique<NetworkTransport>(request, progress);
}

} // namespace Upstream
