#include "tests/support/FakeServer.h"

#include "core/Json.h"
#include "tests/support/Waiting.h"

#include <stdexcept>

FakeExchange::FakeExchange(QTcpSocket *socket, const QByteArray &bytes)
    : request(HTTPRequest::parse(bytes).value())
    , target(bytes.left(bytes.indexOf('\r')).split(' ').value(1))
    , m_socket(socket)
{
}

QJsonObject FakeExchange::json() const
{
    return Json::parse(request.body).toObject();
}

void FakeExchange::reply(int status, const QByteArray &body, const QByteArray &headers)
{
    send("HTTP/1.1 " + QByteArray::number(status) + " Fake\r\nContent-Type: application/json\r\nContent-Length: "
         + QByteArray::number(body.size()) + "\r\n" + headers + "\r\n" + body);
}

void FakeExchange::beginStream(int status)
{
    send("HTTP/1.1 " + QByteArray::number(status)
         + " Fake\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
}

void FakeExchange::write(const QByteArray &bytes)
{
    send(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
}

void FakeExchange::endStream()
{
    write({});
}

void FakeExchange::stream(const QByteArrayList &events)
{
    beginStream();
    for (const QByteArray &data : events) {
        write("data: " + data + "\n\n");
    }
    endStream();
}

void FakeExchange::drop()
{
    if (m_socket) {
        m_socket->disconnectFromHost();
    }
}

bool FakeExchange::isClosed() const
{
    return !m_socket || m_socket->state() != QAbstractSocket::ConnectedState;
}

void FakeExchange::send(const QByteArray &bytes)
{
    if (!isClosed()) {
        m_socket->write(bytes);
        m_socket->flush();
    }
}

FakeServer::FakeServer(quint16 port, const QHostAddress &address)
{
    if (!m_server.listen(address, port)) {
        throw std::runtime_error("The fake server cannot listen: " + m_server.errorString().toStdString());
    }
    on("", 404, "{}");
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server,
                     [this] { serve(m_server.nextPendingConnection()); });
}

QString FakeServer::url() const
{
    return "http://" + m_server.serverAddress().toString() + ':' + QString::number(port());
}

void FakeServer::close()
{
    m_server.close();
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>()) {
        socket->disconnectFromHost();
    }
}

void FakeServer::on(const QString &pathPrefix, Script script)
{
    m_scripts.insert(pathPrefix, std::move(script));
}

void FakeServer::on(const QString &pathPrefix, int status, const QByteArray &body)
{
    on(pathPrefix, [status, body](FakeExchange &exchange) { exchange.reply(status, body); });
}

void FakeServer::hold(const QString &pathPrefix)
{
    on(pathPrefix, [](FakeExchange &) { });
}

QList<std::shared_ptr<FakeExchange>> FakeServer::received(const QString &pathPrefix) const
{
    QList<std::shared_ptr<FakeExchange>> matching = m_exchanges;
    matching.removeIf([&](const auto &exchange) { return !exchange->request.path.startsWith(pathPrefix); });
    return matching;
}

FakeExchange &FakeServer::waitFor(const QString &pathPrefix, qsizetype index) const
{
    if (!waitUntil([&] { return received(pathPrefix).size() > index; })) {
        throw std::runtime_error("No request came for " + pathPrefix.toStdString());
    }
    return *received(pathPrefix).at(index);
}

FakeExchange &FakeServer::last(const QString &pathPrefix) const
{
    return waitFor(pathPrefix, std::max<qsizetype>(received(pathPrefix).size() - 1, 0));
}

void FakeServer::serve(QTcpSocket *socket)
{
    ++m_connectionCount;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, bytes = QByteArray()]() mutable {
        bytes += socket->readAll();
        if (!isRequestComplete(bytes)) {
            return;
        }
        const auto exchange =
            m_exchanges.emplace_back(std::make_shared<FakeExchange>(socket, std::exchange(bytes, {})));
        QString prefix = exchange->request.path;
        while (!m_scripts.contains(prefix)) {
            prefix.chop(1);
        }
        m_scripts.value(prefix)(*exchange);
    });
}

QByteArray FakeAnswers::tags(const QStringList &models)
{
    QJsonArray list;
    for (const QString &name : models) {
        list.append(QJsonObject{{"name", name}});
    }
    return Json::compact(QJsonObject{{"models", list}});
}

QByteArray FakeAnswers::completion(const QString &text)
{
    return R"({"choices":[{"index":0,"message":{"role":"assistant","content":)" + Json::compact(text) + "}}]}";
}

QByteArray FakeAnswers::delta(const QString &text)
{
    return R"({"choices":[{"index":0,"delta":{"content":)" + Json::compact(text) + "}}]}";
}

QByteArray FakeAnswers::embedding(const QJsonArray &vector)
{
    return R"({"embeddings":[)" + Json::compact(vector) + "]}";
}

QByteArray FakeAnswers::generated(const QByteArray &text)
{
    return Json::compact(QJsonObject{{"response", QString::fromUtf8(text)}});
}
