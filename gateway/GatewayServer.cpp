#include "gateway/GatewayServer.h"

#include "core/AppConfig.h"
#include "gateway/PairingManager.h"
#include "memory/MemoryRouter.h"
#include "platform/Log.h"
#include "routing/TelegramBridge.h"

GatewayServer &GatewayServer::shared()
{
    static auto *const server = new GatewayServer;
    return *server;
}

QCoro::Task<> GatewayServer::start(AppState *appState)
{
    const auto turn = co_await m_turns.lock();
    if (!m_listener || !m_listener->isListening()) {
        co_await doStart(appState);
    }
}

QCoro::Task<> GatewayServer::stop()
{
    const auto turn = co_await m_turns.lock();
    co_await doStop();
}

QCoro::Task<> GatewayServer::restart(AppState *appState)
{
    const auto turn = co_await m_turns.lock();
    co_await doStop();
    postToState(appState, [](AppState &state) { state.setServerPort(AppConfig::serverPort()); });
    co_await doStart(appState);
}

QCoro::Task<> GatewayServer::doStart(AppState *appState)
{
    m_appState = appState;
    const quint16 port = co_await withState(appState, &AppState::serverPort);

    auto listener = std::make_unique<Listener>(std::bind_front(&GatewayServer::handleConnection, this));
    if (!listener->listenOn(port)) {
        const QString error = listener->errorString();
        co_await withState(appState, [&](AppState &state) {
            state.setServerRunning(false);
            state.setServerError(error);
            state.setListenError(error);
        });
        Log::line("[Gateway] Failed to start: " + error);
        co_return;
    }
    m_listener = std::move(listener);
    QObject::connect(m_listener.get(), &Listener::failed, m_listener.get(),
                     [this](const QString &description) { handleListenerFailure(description); });

    co_await withState(appState, [port](AppState &state) {
        state.setServerRunning(true);
        state.setServerError({});
        state.setListenError({});
        PairingManager::shared().startAdvertising(port);
    });

    MemoryRouter::shared().initialize();
    TelegramBridge::shared().startPolling();
    TelegramBridge::shared().notify("Gateway started on port " + QString::number(port));
    Log::line("[Gateway] Started on port " + QString::number(port));
}

QCoro::Task<> GatewayServer::doStop()
{
    m_listener.reset();
    for (Connection *connection : std::exchange(m_connections, {})) {
        connection->cancel();
    }
    postToState(m_appState, [](AppState &state) {
        state.setServerRunning(false);
        state.clearActiveClients();
    });
    co_await Async::onUiThread([] { PairingManager::shared().stopAdvertising(); });

    TelegramBridge::shared().notify("Gateway stopped");
    Log::line("[Gateway] Stopped");
}

void GatewayServer::handleListenerFailure(const QString &description)
{
    Log::line("[Gateway] Listener failed: " + description);
    m_listener->close();
    postToState(m_appState, [description](AppState &state) {
        state.setServerRunning(false);
        state.setListenError(description);
    });
}

QCoro::Task<> GatewayServer::handleConnection(FileDescriptor socket, QString clientAddress)
{
    Q_ASSERT(Async::runsOn(Async::serviceContext()));
    Connection connection(std::move(socket), std::move(clientAddress));
    m_connections.insert(&connection);
    try {
        if (QByteArray bytes = co_await connection.receiveFullRequest(authenticate); !bytes.isEmpty()) {
            co_await processRequest(std::move(bytes), connection);
        }
    } catch (const std::exception &error) {
        // In practice, memory running out over a very large file or answer.
        Log::line(QString("[Gateway] Request failed: ") + error.what());
        if (connection.isStreaming()) {
            connection.cancel();
        } else {
            connection.send(HTTPResponse::serverError("Internal error"));
        }
    }
    co_await connection.finish();
    m_connections.remove(&connection);
}

QCoro::Task<> GatewayServer::processRequest(QByteArray bytes, Connection &connection)
{
    std::optional<HTTPRequest> request = HTTPRequest::parse(std::move(bytes));
    if (!request) {
        connection.send(HTTPResponse::badRequest("Malformed request"));
        co_return;
    }
    if (const auto response =
            co_await route({std::move(*request), connection.clientAddress(), m_appState}, connection)) {
        connection.send(*response);
    }
}
