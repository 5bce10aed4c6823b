#include "app/AppDelegate.h"

#include "core/AppConfig.h"
#include "core/AppState.h"
#include "core/ConversationStore.h"
#include "core/KeychainManager.h"
#include "gateway/GatewayServer.h"
#include "gateway/PairingManager.h"
#include "platform/Log.h"
#include "routing/OllamaManager.h"
#include "routing/TelegramBridge.h"

using namespace std::chrono_literals;

void AppDelegate::applicationDidFinishLaunching()
{
    AppConfig::defaults().ensureFileExists();
    AppState &state = AppState::shared();

    KeychainManager::migrateFromUserDefaults();
    // A key that has just been moved is for this run too, not only for the next.
    state.setCloudAPIKeys(KeychainManager::getAllAPIKeys());
    state.setTelegramConfig(TelegramConfig::stored());

    // Reads the device tokens now, so that no request waits for the keyring.
    PairingManager::shared();

    state.loadPersistedData();
    startServices();
}

QCoro::Task<> AppDelegate::applicationWillTerminate()
{
    m_isTerminating = true;
    // The gateway goes first, so that nothing is logged behind the flush.
    co_await Async::onServiceThread([] { return GatewayServer::shared().stop(); });
    co_await Async::onServiceThread([] { return TelegramBridge::shared().finishSending(1s); });
    co_await Async::onServiceThread([] { return ConversationStore::shared().flushMessages(); });
}

QCoro::Task<> AppDelegate::startServices() const
{
    co_await Async::onServiceThread([] { return OllamaManager::shared().ensureRunning(); });
    co_await Async::onServiceThread([] { return OllamaManager::shared().checkAndUpdate(); });
    if (m_isTerminating) {
        co_return;
    }
    const QPointer state = &AppState::shared();
    co_await Async::onServiceThread([&] { return GatewayServer::shared().start(state); });
    if (state->serverRunning()) {
        Log::line("[VYR Base] Gateway running on port " + QString::number(state->serverPort()));
    }
    Log::line("[VYR Base] Access level: " + numberAndName(state->accessLevel()));
}
