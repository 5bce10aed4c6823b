#include "tests/support/Client.h"

#include "core/Json.h"
#include "tests/support/Waiting.h"

#include <QTcpServer>

#include <sys/socket.h>

#include <stdexcept>

QJsonValue Answer::json() const
{
    return Json::parse(body);
}

QString Answer::error() const
{
    return json()["error"].toString();
}

QByteArrayList Answer::events() const
{
    QByteArrayList data;
    for (qsizetype start = 0; start < body.size();) {
        const qsizetype end = body.indexOf("\n\n", start);
        if (end < 0 || !body.sliced(start).startsWith("data: ")) {
            throw std::runtime_error("Not an event stream: " + body.toStdString());
        }
        data.append(body.sliced(start, end - start).sliced(6));
        start = end + 2;
    }
    return data;
}

RawConnection::RawConnection(quint16 port, const QHostAddress &host, const QHostAddress &source)
{
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { m_received += m_socket.readAll(); });
    if (!source.isNull()) {
        m_socket.bind(source);
    }
    m_socket.connectToHost(host, port);
    std::ignore = waitUntil([this] { return isClosed() || m_socket.state() == QAbstractSocket::ConnectedState; });
}

void RawConnection::write(const QByteArray &bytes)
{
    if (!isClosed()) {
        m_socket.write(bytes);
        m_socket.flush();
    }
}

void RawConnection::endSending()
{
    ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR);
}

bool RawConnection::waitForBytes(const QByteArray &piece)
{
    return waitUntil([&] { return m_received.contains(piece); });
}

Answer RawConnection::answer()
{
    if (!waitUntil([this] { return isClosed(); })) {
        throw std::runtime_error("The connection stayed open after: " + m_received.left(2000).toStdString());
    }
    const qsizetype headSize = m_received.indexOf("\r\n\r\n") + 4;
    return {m_received.mid(9, 3).toInt(), m_received.left(headSize), m_received.mid(headSize)};
}

std::unique_ptr<RawConnection> Client::connect() const
{
    return std::make_unique<RawConnection>(port, host, source);
}

QByteArray Client::compose(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                           const QByteArray &headers) const
{
    const QByteArray authorization = token.isEmpty() ? "" : "Authorization: Bearer " + token.toUtf8() + "\r\n";
    return method + ' ' + target + " HTTP/1.1\r\nHost: localhost\r\n" + authorization + headers
         + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

std::unique_ptr<RawConnection> Client::begin(const QByteArray &bytes) const
{
    std::unique_ptr<RawConnection> connection = connect();
    connection->write(bytes);
    return connection;
}

Answer Client::send(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                    const QByteArray &headers) const
{
    return begin(compose(method, target, body, headers))->answer();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen();
    return probe.serverPort();
}
