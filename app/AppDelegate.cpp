#include "app/AppDelegate.h"

#include "core/AppConfig.h"
#include "core/AppState.h"
#include "core/ConversationStore.h"
#include "core/KeychainManager.h"
#include "gateway/GatewayServer.h"
#include "gateway/PairingManager.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"
#include "routing/OllamaManager.h"
#include "routing/TelegramBridge.h"

#include <QCoroTimer>
#include <QSemaphore>
#include <QThread>

using namespace std::chrono_literals;

namespace {

// How long a keyring that does not answer may hold up the gateway's start, and the exit.
constexpr auto keyringPatienceAtLaunch = 2s;
constexpr auto keyringPatienceAtExit = 5s;

QCoro::Task<> waitUntil(std::function<bool()> condition, QDeadlineTimer deadline)
{
    while (!condition() && !deadline.hasExpired()) {
        co_await QCoro::sleepFor(5ms);
    }
}

QCoro::Task<> finishStoringSecrets()
{
    SecretStore &secrets = SecretStore::shared();
    secrets.retryNow();
    co_await waitUntil([&] { return !secrets.hasUnsavedChanges() || secrets.isIdle(); }, keyringPatienceAtExit);
    secrets.close();
}

/// On the service thread.
QCoro::Task<> writeWhatIsQueued()
{
    co_await ConversationStore::shared().flushMessages();
    co_await finishStoringSecrets();
    AppConfig::defaults().close();
}

/// Does without the UI thread, which is stuck in the platform plugin.
[[noreturn]] void terminateWithoutDisplay()
{
    QSemaphore written;
    if (Async::serviceContext()->thread()->isRunning()) {
        Async::post(Async::serviceContext(), [&written] {
            // Not awaited: it closes the connections at once, and then waits for the UI thread.
            GatewayServer::shared().stop();
            writeWhatIsQueued().then([&written] { written.release(); });
        });
        written.try_acquire_for(2 * keyringPatienceAtExit);
    }
    Log::flush();
    std::_Exit(EXIT_FAILURE);
}

/// When the display goes away, as at a logout, Qt ends the process on the spot. Its warning is the only notice.
void watchForLostDisplay()
{
    static const QtMessageHandler print =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (message.startsWith(u"The X11 connection broke") || message.startsWith(u"The Wayland connection")) {
                Log::line("[VYR Base] " + message);
                terminateWithoutDisplay();
            }
            print(type, context, message);
        });
}

/// Where a write that was cut short may have left its temporary file.
QStringList foldersOfWrites()
{
    QStringList folders{Paths::configFolder(), Paths::dataFolder()};
    for (const QString &root : AppConfig::sandboxPaths()) {
        folders.append(Paths::expandTilde(root));
    }
    return folders;
}

} // namespace

void AppDelegate::applicationDidFinishLaunching()
{
    watchForLostDisplay();
    AppConfig::defaults().ensureFileExists();
    AppState &state = AppState::shared();
    PairingManager::shared();

    QObject::connect(&SecretStore::shared(), &SecretStore::answered, &m_context, [this] { useSecrets(); });
    if (SecretStore::shared().hasAnswered()) {
        useSecrets();
    }

    state.loadPersistedData();
    startServices();
}

QCoro::Task<> AppDelegate::applicationWillTerminate()
{
    m_isTerminating = true;
    // The gateway goes first, so that nothing is logged behind the flush.
    co_await Async::onServiceThread([] { return GatewayServer::shared().stop(); });
    co_await Async::onServiceThread([] { return TelegramBridge::shared().finishSending(1s); });
    co_await Async::onServiceThread(&writeWhatIsQueued);
}

QCoro::Task<> AppDelegate::useSecrets()
{
    AppState &state = AppState::shared();
    // The state may not have heard of the answer yet, and the gateway token is settled before the migration.
    state.loadSecrets();
    co_await KeychainManager::migrateFromUserDefaults();
    // A key that has just been moved is for this run too, not only for the next.
    state.loadSecrets();
    m_hasSecrets = true;

    if (state.serverRunning()) {
        // The gateway has started without the bot token.
        Async::post(Async::serviceContext(), [] { TelegramBridge::shared().startPolling(); });
    }
}

QCoro::Task<> AppDelegate::startServices() const
{
    const QDeadlineTimer keyringDeadline(keyringPatienceAtLaunch);
    co_await Async::onServiceThread([] { return OllamaManager::shared().ensureRunning(); });
    co_await Async::onServiceThread([] { return OllamaManager::shared().checkAndUpdate(); });
    co_await waitUntil([this] { return m_hasSecrets && SecretStore::shared().isIdle(); }, keyringDeadline);
    if (m_isTerminating) {
        co_return;
    }
    const QPointer state = &AppState::shared();
    co_await Async::onServiceThread([&] { return GatewayServer::shared().start(state); });
    if (state->serverRunning()) {
        Log::line("[VYR Base] Gateway running on port " + QString::number(state->serverPort()));
    }
    Log::line("[VYR Base] Access level: " + numberAndName(state->accessLevel()));
    Files::startRemovingLeftovers(foldersOfWrites());
}
