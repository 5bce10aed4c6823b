#include "core/AppState.h"

#include "core/AppConfig.h"
#include "core/ConversationStore.h"
#include "core/GatewayToken.h"
#include "core/KeychainManager.h"
#include "platform/SecretStore.h"

namespace {

constexpr double bytesPerGiB = 1 << 30;
/// As often as the preferences try to write again.
constexpr auto levelSaveCheckInterval = std::chrono::seconds(2);

} // namespace

AppState &AppState::shared()
{
    static auto *const state = new AppState;
    return *state;
}

AppState::AppState(QObject *parent)
    : QObject(parent)
    , m_accessLevel(
          accessLevelFrom(AppConfig::defaults().integer(PreferenceKey::accessLevel)).value_or(AccessLevel::chatOnly))
    , m_serverPort(AppConfig::serverPort())
    , m_rateLimit(AppConfig::rateLimit())
    , m_setupCompleted(AppConfig::defaults().boolean(PreferenceKey::setupCompleted))
    , m_systemPromptEnabled(AppConfig::defaults().boolean(PreferenceKey::systemPromptEnabled))
    , m_systemPrompt(AppConfig::defaults().text(PreferenceKey::systemPrompt))
{
    // Connected before anyone else can be, so that requests go by a change before it is shown.
    for (const auto signal :
         {&AppState::accessLevelChanged, &AppState::systemPromptEnabledChanged, &AppState::systemPromptChanged,
          &AppState::ollamaModelsChanged, &AppState::cloudAPIKeysChanged}) {
        connect(this, signal, this, &AppState::publishRequestSettings);
    }
    publishRequestSettings();

    connect(this, &AppState::activeClientIPsChanged, this, &AppState::connectedClientsChanged);
    for (const auto signal :
         {&AppState::accessLevelChanged, &AppState::serverRunningChanged, &AppState::connectedClientsChanged}) {
        connect(this, signal, this, &AppState::statusChanged);
    }

    m_levelSaveCheck.setInterval(levelSaveCheckInterval);
    connect(&m_levelSaveCheck, &QTimer::timeout, this, [this] {
        if (AppConfig::defaults().isSaved(PreferenceKey::accessLevel)) {
            m_levelSaveCheck.stop();
            assign(m_accessLevelNotice, QString(), &AppState::accessLevelNoticeChanged);
        }
    });

    m_batchTimer.setSingleShot(true);
    connect(&m_batchTimer, &QTimer::timeout, this, &AppState::takePosted);

    connect(&SecretStore::shared(), &SecretStore::answered, this, &AppState::loadSecrets);
    SecretStore::shared().open();
    loadSecrets();
}

QString AppState::menuBarIcon() const
{
    if (m_accessLevel == AccessLevel::off) {
        return "circle.slash";
    }
    if (!m_serverRunning) {
        return "circle";
    }
    return connectedClients() == 0 ? "circle.inset.filled" : "circle.fill";
}

QString AppState::statusSummary() const
{
    if (m_accessLevel == AccessLevel::off) {
        return "Gateway OFF";
    }
    if (!m_serverRunning) {
        return "Server offline";
    }
    const QString level = " · Level " + QString::number(rawValue(m_accessLevel));
    if (connectedClients() == 0) {
        return "Ready" + level;
    }
    return QString::number(connectedClients()) + (connectedClients() == 1 ? " client" : " clients") + level;
}

void AppState::setAccessLevel(AccessLevel value)
{
    assign(m_accessLevel, value, &AppState::accessLevelChanged);
    // A lowered level is a revocation: it must outlast a kill and a full disk, or the user must know that it does not.
    const bool isKept = AppConfig::defaults().applyDurably(PreferenceKey::accessLevel, rawValue(m_accessLevel));
    if (isKept) {
        m_levelSaveCheck.stop();
    } else {
        m_levelSaveCheck.start();
    }
    assign(m_accessLevelNotice, isKept ? QString() : unkeptLevelNotice, &AppState::accessLevelNoticeChanged);
}

void AppState::setSystemPromptEnabled(bool value)
{
    assign(m_systemPromptEnabled, value, &AppState::systemPromptEnabledChanged);
    AppConfig::defaults().apply(PreferenceKey::systemPromptEnabled, m_systemPromptEnabled);
}

void AppState::setSystemPrompt(const QString &value)
{
    assign(m_systemPrompt, value, &AppState::systemPromptChanged);
    AppConfig::defaults().apply(PreferenceKey::systemPrompt, m_systemPrompt);
}

QCoro::Task<bool> AppState::replaceServerToken(QString token)
{
    // The old token is refused at once, but the new one is shown only once the store has answered: a revocation is
    // not shown as done before it is on the disk.
    QCoro::Task<bool> storing = GatewayToken::shared().replace(token);
    const QPointer alive(this);
    const bool stored = co_await std::move(storing);
    if (alive) {
        assign(m_serverToken, GatewayToken::shared().value(), &AppState::serverTokenChanged);
    }
    co_return stored;
}

QCoro::Task<bool> AppState::storeAPIKey(QString keyName, QString value)
{
    QCoro::Task<bool> stored = KeychainManager::setAPIKey(keyName, value);
    APIKeys keys = m_cloudAPIKeys;
    keys.insert(keyName, value);
    setCloudAPIKeys(keys);
    return stored;
}

QCoro::Task<bool> AppState::storeTelegramConfig(TelegramConfig config)
{
    QCoro::Task<bool> stored = TelegramConfig::setStored(config, m_telegramConfig);
    setTelegramConfig(config);
    return stored;
}

void AppState::loadSecrets()
{
    GatewayToken::shared().load();
    assign(m_serverToken, GatewayToken::shared().value(), &AppState::serverTokenChanged);

    APIKeys keys = m_cloudAPIKeys;
    keys.insert(KeychainManager::getAllAPIKeys());
    setCloudAPIKeys(keys);
    setTelegramConfig(TelegramConfig::stored());
    assign(m_secretsAreInFile, SecretStore::shared().usesFile(), &AppState::secretsAreInFileChanged);
}

void AppState::addActiveClient(const QString &clientIP)
{
    if (!m_activeClientIPs.contains(clientIP) && m_activeClientIPs.size() < Activity::maxClientIPs) {
        m_activeClientIPs.insert(clientIP);
        Q_EMIT activeClientIPsChanged();
    }
}

void AppState::clearActiveClients()
{
    assign(m_activeClientIPs, {}, &AppState::activeClientIPsChanged);
}

void AppState::addAuditEntry(const AuditEntry &entry)
{
    Activity activity;
    activity.addAuditEntry(entry);
    record(activity);
}

void AppState::addMessage(const ConversationMessage &message)
{
    record({.messages = {message}});
    Async::post(Async::serviceContext(), [message] { ConversationStore::shared().appendMessage(message); });
}

void AppState::record(const Activity &activity)
{
    Q_ASSERT(Async::runsOn(this));
    if (!activity.auditEntries.isEmpty()) {
        m_auditLog =
            activity.auditEntries + m_auditLog.mid(0, Activity::maxAuditEntries - activity.auditEntries.size());
        Q_EMIT auditLogChanged();
    }
    assign(m_totalRequests, m_totalRequests + activity.requests, &AppState::totalRequestsChanged);
    assign(m_blockedRequests, m_blockedRequests + activity.blockedRequests, &AppState::blockedRequestsChanged);

    if (!activity.messages.isEmpty()) {
        m_recentMessages.append(activity.messages);
        m_recentMessages.remove(0, std::max<qsizetype>(m_recentMessages.size() - Activity::maxMessages, 0));
        Q_EMIT recentMessagesChanged();
    }
    for (const QString &clientIP : activity.clientIPs) {
        addActiveClient(clientIP);
    }
}

RequestSettings AppState::requestSettings() const
{
    const std::scoped_lock lock(m_mutex);
    return m_requestSettings;
}

void AppState::publishRequestSettings()
{
    const std::scoped_lock lock(m_mutex);
    m_requestSettings = {m_accessLevel, m_systemPromptEnabled ? m_systemPrompt : QString(), m_ollamaModels,
                         m_cloudAPIKeys};
}

template<typename Change>
void AppState::post(Change change)
{
    Q_ASSERT(Async::runsOn(Async::serviceContext()));
    const std::scoped_lock lock(m_mutex);
    // Only the first of a batch wakes the UI thread.
    if (!m_posted) {
        m_posted.emplace();
        Async::post(this, [this] {
            if (m_nextBatch.hasExpired()) {
                takePosted();
            } else {
                m_batchTimer.start(int(m_nextBatch.remainingTime()));
            }
        });
    }
    change(*m_posted);
}

void AppState::postActiveClient(const QString &clientIP)
{
    post([&](Activity &activity) { activity.addClientIP(clientIP); });
}

void AppState::postAuditEntry(AuditEntry entry)
{
    post([&](Activity &activity) { activity.addAuditEntry(std::move(entry)); });
}

void AppState::postMessage(ConversationMessage message)
{
    ConversationStore::shared().appendMessage(message);
    post([&](Activity &activity) { activity.addMessage(std::move(message)); });
}

void AppState::takePosted()
{
    std::unique_lock lock(m_mutex);
    const std::optional<Activity> posted = std::exchange(m_posted, std::nullopt);
    lock.unlock();
    if (posted) {
        m_nextBatch = QDeadlineTimer(m_batchInterval);
        record(*posted);
    }
}

void AppState::killSwitch()
{
    if (m_accessLevel == AccessLevel::off) {
        setAccessLevel(m_previousLevel);
        return;
    }
    assign(m_previousLevel, m_accessLevel, &AppState::previousLevelChanged);
    setAccessLevel(AccessLevel::off);
}

QCoro::Task<> AppState::loadPersistedData()
{
    const QPointer alive(this);
    const auto messages =
        co_await Async::onServiceThread([] { return ConversationStore::shared().loadMessages(Activity::maxMessages); });
    const auto sessions = co_await Async::onServiceThread([] { return ConversationStore::shared().loadSessions(); });
    if (!alive) {
        co_return;
    }
    if (m_recentMessages.isEmpty()) {
        setRecentMessages(messages);
    }
    if (m_sessions.isEmpty()) {
        setSessions(sessions);
    }
}

void AppState::updateSystemStats()
{
    if (const auto times = Host::cpuTimes(); times && times->total > m_lastCpuTimes.total) {
        const double busy = double(times->busy) - double(m_lastCpuTimes.busy);
        const double percent = 100 * busy / double(times->total - m_lastCpuTimes.total);
        assign(m_cpuUsage, std::clamp(percent, 0.0, 100.0), &AppState::cpuUsageChanged);
        m_lastCpuTimes = *times;
    }
    if (const auto memory = Host::memory()) {
        const double used = double(memory->totalBytes - memory->availableBytes) / bytesPerGiB;
        assign(m_memoryUsage, used, &AppState::memoryUsageChanged);
    }
    if (const auto free = Host::freeBytesOnHomeVolume()) {
        assign(m_diskFree, QString::asprintf("%.1f GB", double(*free) / bytesPerGiB), &AppState::diskFreeChanged);
    }
}
