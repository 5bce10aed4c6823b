#pragma once

#include "http/HTTPMessage.h"

#include <QJsonArray>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

/// One request that a FakeServer received, and the means to answer it at once or bit by bit.
class FakeExchange
{
public:
    FakeExchange(QTcpSocket *socket, const QByteArray &bytes);

    [[nodiscard]] QJsonObject json() const;

    /// `headers` are whole lines.
    void reply(int status, const QByteArray &body, const QByteArray &headers = {});

    void beginStream(int status = 200);
    void write(const QByteArray &bytes);
    void endStream();
    /// A whole stream with one event for each of these data.
    void stream(const QByteArrayList &events);
    /// Bytes as they are, in no framing, as a faulty server sends them.
    void send(const QByteArray &bytes);

    /// Closes without ending the answer.
    void drop();
    [[nodiscard]] bool isClosed() const;

    const HTTPRequest request;
    /// The path and query exactly as sent.
    const QByteArray target;

private:
    QPointer<QTcpSocket> m_socket;
};

/// A scriptable stand-in for any upstream. It runs on the thread that made it, while that thread waits.
class FakeServer
{
public:
    using Script = std::function<void(FakeExchange &)>;

    explicit FakeServer(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);

    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QString url() const;
    /// By name, so that it is reached the way a server on the internet is.
    [[nodiscard]] QString remoteURL() const { return "http://localhost:" + QString::number(port()); }
    /// Connections are refused from now on, and those still open are closed, as when a server stops.
    void close();

    /// The script for every path that begins like this; the longest match counts, and without any the answer is 404.
    void on(const QString &pathPrefix, Script script);
    void on(const QString &pathPrefix, int status, const QByteArray &body);
    /// Leaves such requests to the test, which finds them with waitFor().
    void hold(const QString &pathPrefix);

    [[nodiscard]] QList<std::shared_ptr<FakeExchange>> received(const QString &pathPrefix) const;
    /// How many connections it has accepted.
    [[nodiscard]] int connectionCount() const { return m_connectionCount; }
    /// The request with this index among those with the prefix. Throws when it does not come.
    FakeExchange &waitFor(const QString &pathPrefix, qsizetype index = 0) const;
    [[nodiscard]] FakeExchange &last(const QString &pathPrefix) const;

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QMap<QString, Script> m_scripts;
    QList<std::shared_ptr<FakeExchange>> m_exchanges;
    int m_connectionCount = 0;
};

/// Answers in the shapes of the local model server.
namespace FakeAnswers {

[[nodiscard]] QByteArray tags(const QStringList &models);
[[nodiscard]] QByteArray completion(const QString &text);
[[nodiscard]] QByteArray delta(const QString &text);
[[nodiscard]] QByteArray embedding(const QJsonArray &vector);
[[nodiscard]] QByteArray generated(const QByteArray &text);

} // namespace FakeAnswers
