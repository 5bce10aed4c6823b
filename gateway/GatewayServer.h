#pragma once

#include "gateway/SlidingWindow.h"
#include "http/ClientRequest.h"
#include "http/Connection.h"
#include "http/Listener.h"

#include <QSet>

/// The HTTP server. Lives on the service thread.
class GatewayServer
{
public:
    static GatewayServer &shared();

    // These three take turns, in the order in which they are called.

    /// Listens on the state's port. How that went is found in the state's `serverRunning` and `listenError`.
    /// Does nothing when already listening. The state must outlive the requests, which read it from this thread.
    QCoro::Task<> start(AppState *appState);
    /// Closes the listener and every connection. Safe when already stopped.
    QCoro::Task<> stop();
    /// Stops, and starts on the port that the preferences name now.
    QCoro::Task<> restart(AppState *appState);

private:
    GatewayServer() = default;

    QCoro::Task<> doStart(AppState *appState);
    QCoro::Task<> doStop();
    void handleListenerFailure(const QString &description);
    QCoro::Task<> handleConnection(FileDescriptor socket, QString clientAddress);
    QCoro::Task<> processRequest(QByteArray bytes, Connection &connection);

    // Routes.cpp
    /// Nothing when the request was answered as an event stream.
    QCoro::Task<std::optional<HTTPResponse>> route(ClientRequest request, Connection &connection);
    [[nodiscard]] static bool authenticate(const HTTPRequest &request);
    [[nodiscard]] bool isRateLimited(const QString &clientIP);

    Async::Mutex m_turns;
    std::unique_ptr<Listener> m_listener;
    /// Each is owned by the handleConnection() that serves it.
    QSet<Connection *> m_connections;
    AppState *m_appState = nullptr;
    SlidingWindow m_requestLog;
};
