#pragma once

#include "core/Activity.h"
#include "core/Records.h"
#include "core/TelegramConfig.h"
#include "platform/Async.h"
#include "platform/Host.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <mutex>

/// The part of the state that a request goes by.
struct RequestSettings {
    AccessLevel accessLevel = AccessLevel::off;
    /// Empty when it is switched off.
    QString systemPrompt;
    QStringList localModels;
    APIKeys keys;
};

/// The one observable model of the application. Lives on the UI thread. Requests do not wait for that thread: they
/// read requestSettings() and post what they have to record. For anything else services use withState().
class AppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AccessLevel accessLevel READ accessLevel WRITE setAccessLevel NOTIFY accessLevelChanged FINAL)
    Q_PROPERTY(QString accessLevelNotice READ accessLevelNotice NOTIFY accessLevelNoticeChanged FINAL)
    Q_PROPERTY(bool serverRunning READ serverRunning WRITE setServerRunning NOTIFY serverRunningChanged FINAL)
    Q_PROPERTY(quint16 serverPort READ serverPort WRITE setServerPort NOTIFY serverPortChanged FINAL)
    Q_PROPERTY(QString serverError READ serverError WRITE setServerError NOTIFY serverErrorChanged FINAL)
    Q_PROPERTY(QString listenError READ listenError NOTIFY listenErrorChanged FINAL)
    Q_PROPERTY(QString serverToken READ serverToken NOTIFY serverTokenChanged FINAL)
    Q_PROPERTY(bool secretsAreInFile READ secretsAreInFile NOTIFY secretsAreInFileChanged FINAL)
    Q_PROPERTY(bool ollamaRunning READ ollamaRunning WRITE setOllamaRunning NOTIFY ollamaRunningChanged FINAL)
    Q_PROPERTY(bool ollamaInstalled READ ollamaInstalled WRITE setOllamaInstalled NOTIFY ollamaInstalledChanged FINAL)
    Q_PROPERTY(QStringList ollamaModels READ ollamaModels WRITE setOllamaModels NOTIFY ollamaModelsChanged FINAL)
    Q_PROPERTY(QList<ModelInfo> modelDetails READ modelDetails WRITE setModelDetails NOTIFY modelDetailsChanged FINAL)
    Q_PROPERTY(QString pullingModel READ pullingModel WRITE setPullingModel NOTIFY pullingModelChanged FINAL)
    Q_PROPERTY(double pullProgress READ pullProgress WRITE setPullProgress NOTIFY pullProgressChanged FINAL)
    Q_PROPERTY(qint64 connectedClients READ connectedClients NOTIFY connectedClientsChanged FINAL)
    Q_PROPERTY(QSet<QString> activeClientIPs READ activeClientIPs NOTIFY activeClientIPsChanged FINAL)
    Q_PROPERTY(QList<AuditEntry> auditLog READ auditLog NOTIFY auditLogChanged FINAL)
    Q_PROPERTY(qint64 totalRequests READ totalRequests NOTIFY totalRequestsChanged FINAL)
    Q_PROPERTY(qint64 blockedRequests READ blockedRequests NOTIFY blockedRequestsChanged FINAL)
    Q_PROPERTY(qint64 rateLimit READ rateLimit WRITE setRateLimit NOTIFY rateLimitChanged FINAL)
    Q_PROPERTY(QList<ConversationSession> sessions READ sessions WRITE setSessions NOTIFY sessionsChanged FINAL)
    Q_PROPERTY(QList<ConversationMessage> recentMessages READ recentMessages WRITE setRecentMessages NOTIFY
                   recentMessagesChanged FINAL)
    Q_PROPERTY(bool setupCompleted READ setupCompleted WRITE setSetupCompleted NOTIFY setupCompletedChanged FINAL)
    Q_PROPERTY(APIKeys cloudAPIKeys READ cloudAPIKeys WRITE setCloudAPIKeys NOTIFY cloudAPIKeysChanged FINAL)
    Q_PROPERTY(
        TelegramConfig telegramConfig READ telegramConfig WRITE setTelegramConfig NOTIFY telegramConfigChanged FINAL)
    Q_PROPERTY(
        bool telegramConnected READ telegramConnected WRITE setTelegramConnected NOTIFY telegramConnectedChanged FINAL)
    Q_PROPERTY(bool systemPromptEnabled READ systemPromptEnabled WRITE setSystemPromptEnabled NOTIFY
                   systemPromptEnabledChanged FINAL)
    Q_PROPERTY(QString systemPrompt READ systemPrompt WRITE setSystemPrompt NOTIFY systemPromptChanged FINAL)
    Q_PROPERTY(double cpuUsage READ cpuUsage NOTIFY cpuUsageChanged FINAL)
    Q_PROPERTY(double memoryUsage READ memoryUsage NOTIFY memoryUsageChanged FINAL)
    Q_PROPERTY(QString diskFree READ diskFree NOTIFY diskFreeChanged FINAL)
    Q_PROPERTY(DashboardTab currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged FINAL)
    Q_PROPERTY(AccessLevel previousLevel READ previousLevel NOTIFY previousLevelChanged FINAL)
    Q_PROPERTY(QString menuBarIcon READ menuBarIcon NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString statusSummary READ statusSummary NOTIFY statusChanged FINAL)

public:
    /// The first call must be made on the UI thread.
    static AppState &shared();

    /// Reads the preferences. The secrets follow, each with its signal, when their store has answered.
    explicit AppState(QObject *parent = nullptr);

    [[nodiscard]] AccessLevel accessLevel() const { return m_accessLevel; }
    /// What the user must know of the level: empty, or that it holds only for this run, since it could not be saved.
    [[nodiscard]] QString accessLevelNotice() const { return m_accessLevelNotice; }
    [[nodiscard]] bool serverRunning() const { return m_serverRunning; }
    [[nodiscard]] quint16 serverPort() const { return m_serverPort; }
    /// Empty when there is none.
    [[nodiscard]] QString serverError() const { return m_serverError; }
    /// Why the gateway is not listening, else empty. Unlike `serverError` it tells of nothing else.
    [[nodiscard]] QString listenError() const { return m_listenError; }
    /// Empty until the secret store has answered.
    [[nodiscard]] QString serverToken() const { return m_serverToken; }
    /// Whether there has turned out to be no keyring.
    [[nodiscard]] bool secretsAreInFile() const { return m_secretsAreInFile; }
    [[nodiscard]] bool ollamaRunning() const { return m_ollamaRunning; }
    [[nodiscard]] bool ollamaInstalled() const { return m_ollamaInstalled; }
    [[nodiscard]] QStringList ollamaModels() const { return m_ollamaModels; }
    [[nodiscard]] QList<ModelInfo> modelDetails() const { return m_modelDetails; }
    /// Empty when no model is being pulled.
    [[nodiscard]] QString pullingModel() const { return m_pullingModel; }
    [[nodiscard]] double pullProgress() const { return m_pullProgress; }
    [[nodiscard]] qint64 connectedClients() const { return m_activeClientIPs.size(); }
    [[nodiscard]] QSet<QString> activeClientIPs() const { return m_activeClientIPs; }
    /// Newest first.
    [[nodiscard]] QList<AuditEntry> auditLog() const { return m_auditLog; }
    [[nodiscard]] qint64 totalRequests() const { return m_totalRequests; }
    [[nodiscard]] qint64 blockedRequests() const { return m_blockedRequests; }
    [[nodiscard]] qint64 rateLimit() const { return m_rateLimit; }
    [[nodiscard]] QList<ConversationSession> sessions() const { return m_sessions; }
    /// Oldest first.
    [[nodiscard]] QList<ConversationMessage> recentMessages() const { return m_recentMessages; }
    [[nodiscard]] bool setupCompleted() const { return m_setupCompleted; }
    [[nodiscard]] APIKeys cloudAPIKeys() const { return m_cloudAPIKeys; }
    [[nodiscard]] TelegramConfig telegramConfig() const { return m_telegramConfig; }
    [[nodiscard]] bool telegramConnected() const { return m_telegramConnected; }
    [[nodiscard]] bool systemPromptEnabled() const { return m_systemPromptEnabled; }
    [[nodiscard]] QString systemPrompt() const { return m_systemPrompt; }
    /// Percent, since the previous sample.
    [[nodiscard]] double cpuUsage() const { return m_cpuUsage; }
    /// GiB in use.
    [[nodiscard]] double memoryUsage() const { return m_memoryUsage; }
    [[nodiscard]] QString diskFree() const { return m_diskFree; }
    [[nodiscard]] DashboardTab currentTab() const { return m_currentTab; }
    [[nodiscard]] AccessLevel previousLevel() const { return m_previousLevel; }

    [[nodiscard]] QString menuBarIcon() const;
    [[nodiscard]] QString statusSummary() const;

    // These three store their preference on every assignment, also of an unchanged value.
    void setAccessLevel(AccessLevel value);
    void setSystemPromptEnabled(bool value);
    void setSystemPrompt(const QString &value);

    // These three take effect before they return, and answer later whether the value was stored. One that was not
    // stays in effect, and is tried again. The new server token is shown once it has been stored or refused.
    QCoro::Task<bool> replaceServerToken(QString token);
    QCoro::Task<bool> storeAPIKey(QString keyName, QString value);
    QCoro::Task<bool> storeTelegramConfig(TelegramConfig config);

    /// Takes over what the secret store has to show.
    void loadSecrets();

    void setServerRunning(bool value) { assign(m_serverRunning, value, &AppState::serverRunningChanged); }
    void setServerPort(quint16 value) { assign(m_serverPort, value, &AppState::serverPortChanged); }
    void setServerError(const QString &value) { assign(m_serverError, value, &AppState::serverErrorChanged); }
    void setListenError(const QString &value) { assign(m_listenError, value, &AppState::listenErrorChanged); }
    void setOllamaRunning(bool value) { assign(m_ollamaRunning, value, &AppState::ollamaRunningChanged); }
    void setOllamaInstalled(bool value) { assign(m_ollamaInstalled, value, &AppState::ollamaInstalledChanged); }
    void setOllamaModels(const QStringList &value) { assign(m_ollamaModels, value, &AppState::ollamaModelsChanged); }
    void setModelDetails(const QList<ModelInfo> &value)
    {
        assign(m_modelDetails, value, &AppState::modelDetailsChanged);
    }
    void setPullingModel(const QString &value) { assign(m_pullingModel, value, &AppState::pullingModelChanged); }
    void setPullProgress(double value) { assign(m_pullProgress, value, &AppState::pullProgressChanged); }
    void setRateLimit(qint64 value) { assign(m_rateLimit, value, &AppState::rateLimitChanged); }
    void setSessions(const QList<ConversationSession> &value) { assign(m_sessions, value, &AppState::sessionsChanged); }
    void setRecentMessages(const QList<ConversationMessage> &value)
    {
        assign(m_recentMessages, value, &AppState::recentMessagesChanged);
    }
    void setSetupCompleted(bool value) { assign(m_setupCompleted, value, &AppState::setupCompletedChanged); }
    void setCloudAPIKeys(const APIKeys &value) { assign(m_cloudAPIKeys, value, &AppState::cloudAPIKeysChanged); }
    void setTelegramConfig(const TelegramConfig &value)
    {
        assign(m_telegramConfig, value, &AppState::telegramConfigChanged);
    }
    void setTelegramConnected(bool value) { assign(m_telegramConnected, value, &AppState::telegramConnectedChanged); }
    void setCurrentTab(DashboardTab value) { assign(m_currentTab, value, &AppState::currentTabChanged); }

    void addActiveClient(const QString &clientIP);
    void clearActiveClients();
    void addAuditEntry(const AuditEntry &entry);
    /// Also hands the message to the conversation store.
    void addMessage(const ConversationMessage &message);

    // For the service thread. What is posted arrives in order: at once after a quiet time, otherwise in batches.
    [[nodiscard]] RequestSettings requestSettings() const;
    void postActiveClient(const QString &clientIP);
    void postAuditEntry(AuditEntry entry);
    /// Also hands the message to the conversation store.
    void postMessage(ConversationMessage message);

    /// Takes in what has been posted without waiting for the next batch.
    void takePosted();
    void setBatchInterval(std::chrono::milliseconds interval) { m_batchInterval = interval; }

    /// Switches to `off`, or from `off` back to the level before it.
    Q_INVOKABLE void killSwitch();
    /// Fills the message and session lists from disk, each unless it has content by then.
    QCoro::Task<> loadPersistedData();
    Q_INVOKABLE void updateSystemStats();

    [[nodiscard]] static std::optional<QString> getLocalIP() { return Host::localAddress(); }

Q_SIGNALS:
    void accessLevelChanged();
    void accessLevelNoticeChanged();
    void serverRunningChanged();
    void serverPortChanged();
    void serverErrorChanged();
    void listenErrorChanged();
    void serverTokenChanged();
    void secretsAreInFileChanged();
    void ollamaRunningChanged();
    void ollamaInstalledChanged();
    void ollamaModelsChanged();
    void modelDetailsChanged();
    void pullingModelChanged();
    void pullProgressChanged();
    void connectedClientsChanged();
    void activeClientIPsChanged();
    void auditLogChanged();
    void totalRequestsChanged();
    void blockedRequestsChanged();
    void rateLimitChanged();
    void sessionsChanged();
    void recentMessagesChanged();
    void setupCompletedChanged();
    void cloudAPIKeysChanged();
    void telegramConfigChanged();
    void telegramConnectedChanged();
    void systemPromptEnabledChanged();
    void systemPromptChanged();
    void cpuUsageChanged();
    void memoryUsageChanged();
    void diskFreeChanged();
    void currentTabChanged();
    void previousLevelChanged();
    void statusChanged();

private:
    template<typename T>
    void assign(T &field, const T &value, void (AppState::*changed)())
    {
        Q_ASSERT(Async::runsOn(this));
        if (field != value) {
            field = value;
            Q_EMIT(this->*changed)();
        }
    }

    void publishRequestSettings();
    template<typename Change>
    void post(Change change);
    void record(const Activity &activity);

    AccessLevel m_accessLevel;
    QString m_accessLevelNotice;
    /// While the level is not saved: looks again for the write that saves it.
    QTimer m_levelSaveCheck;
    bool m_serverRunning = false;
    quint16 m_serverPort;
    QString m_serverError;
    QString m_listenError;
    QString m_serverToken;
    bool m_secretsAreInFile = false;
    bool m_ollamaRunning = false;
    bool m_ollamaInstalled = false;
    QStringList m_ollamaModels;
    QList<ModelInfo> m_modelDetails;
    QString m_pullingModel;
    double m_pullProgress = 0;
    QSet<QString> m_activeClientIPs;
    QList<AuditEntry> m_auditLog;
    qint64 m_totalRequests = 0;
    qint64 m_blockedRequests = 0;
    qint64 m_rateLimit;
    QList<ConversationSession> m_sessions;
    QList<ConversationMessage> m_recentMessages;
    bool m_setupCompleted;
    APIKeys m_cloudAPIKeys;
    TelegramConfig m_telegramConfig;
    bool m_telegramConnected = false;
    bool m_systemPromptEnabled;
    QString m_systemPrompt;
    double m_cpuUsage = 0;
    double m_memoryUsage = 0;
    QString m_diskFree;
    DashboardTab m_currentTab = DashboardTab::home;
    AccessLevel m_previousLevel = AccessLevel::chatOnly;
    Host::CpuTimes m_lastCpuTimes;

    std::chrono::milliseconds m_batchInterval{50};
    QDeadlineTimer m_nextBatch;
    QTimer m_batchTimer;

    /// Guards the members below, which the service thread shares.
    mutable std::mutex m_mutex;
    RequestSettings m_requestSettings;
    std::optional<Activity> m_posted;
};

/// Awaits `function(state)` on the UI thread, after all that was posted to the state before.
/// When the state is gone the result is a default value.
template<typename Function>
auto withState(QPointer<AppState> state, Function function)
{
    using Value = std::invoke_result_t<Function &, AppState &>;
    return Async::onUiThread([state = std::move(state), function = std::move(function)]() -> Value {
        if (!state) {
            return Value();
        }
        state->takePosted();
        return std::invoke(function, *state);
    });
}

/// Queues `function(state)` on the UI thread without waiting. Whatever is sent there later sees its effect.
template<typename Function>
void postToState(QPointer<AppState> state, Function function)
{
    Async::post(Async::uiContext(), [state = std::move(state), function = std::move(function)] {
        if (state) {
            state->takePosted();
            function(*state);
        }
    });
}
