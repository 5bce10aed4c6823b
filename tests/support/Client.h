#pragma once

#include <QJsonValue>
#include <QTcpSocket>

#include <memory>

struct Answer {
    int status = 0;
    QByteArray head;
    QByteArray body;

    [[nodiscard]] QJsonValue json() const;
    [[nodiscard]] QString error() const;
    /// The data of a stream's events.
    [[nodiscard]] QByteArrayList events() const;
};

/// One TCP connection to the gateway, byte by byte.
class RawConnection
{
public:
    /// From the source address, when one is given.
    RawConnection(quint16 port, const QHostAddress &host, const QHostAddress &source = {});

    void write(const QByteArray &bytes);
    /// Ends our sending side and goes on listening.
    void endSending();
    void close() { m_socket.close(); }

    [[nodiscard]] bool isClosed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    [[nodiscard]] bool waitForBytes(const QByteArray &piece);
    /// Waits for the gateway to close the connection.
    Answer answer();

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

struct Client {
    quint16 port = 0;
    /// Empty for none.
    QString token{};
    QHostAddress host = QHostAddress::LocalHost;
    /// The system's choice when null; any of 127.0.0.0/8 will do for the loopback host.
    QHostAddress source{};

    [[nodiscard]] std::unique_ptr<RawConnection> connect() const;
    [[nodiscard]] QByteArray compose(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                                     const QByteArray &headers = {}) const;
    /// Sends the bytes without waiting for the answer.
    [[nodiscard]] std::unique_ptr<RawConnection> begin(const QByteArray &bytes) const;

    Answer send(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                const QByteArray &headers = {}) const;
    Answer get(const QByteArray &target) const { return send("GET", target); }
    /// The body is JSON written with single quotes.
    Answer post(const QByteArray &target, QByteArray body) const
    {
        return send("POST", target, body.replace('\'', '"'));
    }
};

/// A port that nothing listens on.
[[nodiscard]] quint16 freePort();
