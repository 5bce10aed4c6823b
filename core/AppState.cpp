#include "core/AppState.h"

#include "core/AppConfig.h"
#include "core/ConversationStore.h"
#include "core/GatewayToken.h"
#include "core/KeychainManager.h"

namespace {

constexpr qsizetype maxAuditEntries = 500;
constexpr qsizetype maxRecentMessages = 200;
constexpr double bytesPerGiB = 1 << 30;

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
    , m_cloudAPIKeys(KeychainManager::getAllAPIKeys())
    , m_telegramConfig(TelegramConfig::stored())
    , m_systemPromptEnabled(AppConfig::defaults().boolean(PreferenceKey::systemPromptEnabled))
    , m_systemPrompt(AppConfig::defaults().text(PreferenceKey::systemPrompt))
{
    // Read or made now, so that no request ever waits for the keyring.
    GatewayToken::shared();

    connect(this, &AppState::activeClientIPsChanged, this, &AppState::connectedClientsChanged);
    for (const auto signal :
         {&AppState::accessLevelChanged, &AppState::serverRunningChanged, &AppState::connectedClientsChanged}) {
        connect(this, signal, this, &AppState::statusChanged);
    }
}

QString AppState::serverToken() const // NOLINT(readability-convert-member-functions-to-static): a property's getter
{
    return GatewayToken::shared().value();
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
    AppConfig::defaults().set(PreferenceKey::accessLevel, rawValue(m_accessLevel));
}

void AppState::setSystemPromptEnabled(bool value)
{
    assign(m_systemPromptEnabled, value, &AppState::systemPromptEnabledChanged);
    AppConfig::defaults().set(PreferenceKey::systemPromptEnabled, m_systemPromptEnabled);
}

void AppState::setSystemPrompt(const QString &value)
{
    assign(m_systemPrompt, value, &AppState::systemPromptChanged);
    AppConfig::defaults().set(PreferenceKey::systemPrompt, m_systemPrompt);
}

void AppState::setServerToken(const QString &value)
{
    if (value != serverToken()) {
        GatewayToken::shared().replace(value);
        Q_EMIT serverTokenChanged();
    }
}

void AppState::addActiveClient(const QString &clientIP)
{
    if (!m_activeClientIPs.contains(clientIP)) {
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
    m_auditLog.prepend(entry);
    if (m_auditLog.size() > maxAuditEntries) {
        m_auditLog.removeLast();
    }
    Q_EMIT auditLogChanged();
    assign(m_totalRequests, m_totalRequests + 1, &AppState::totalRequestsChanged);
    if (!entry.granted) {
        assign(m_blockedRequests, m_blockedRequests + 1, &AppState::blockedRequestsChanged);
    }
}

void AppState::addMessage(const ConversationMessage &message)
{
    m_recentMessages.append(message);
    if (m_recentMessages.size() > maxRecentMessages) {
        m_recentMessages.removeFirst();
    }
    Q_EMIT recentMessagesChanged();
    Async::post(Async::serviceContext(), [message] { ConversationStore::shared().appendMessage(message); });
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
        co_await Async::onServiceThread([] { return ConversationStore::shared().loadMessages(maxRecentMessages); });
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
