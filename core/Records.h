#pragma once

#include "core/AccessLevel.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QUuid>

#include <array>
#include <optional>

struct ConversationMessage {
    QUuid id = QUuid::createUuid();
    QString role;
    QString content;
    QString model;
    QDateTime timestamp = QDateTime::currentDateTimeUtc();
    std::optional<QString> clientIP{};

    [[nodiscard]] QByteArray toJson() const;
    [[nodiscard]] static std::optional<ConversationMessage> fromJson(const QJsonObject &json);
    bool operator==(const ConversationMessage &) const = default;
};

struct ConversationSession {
    QUuid id;
    QDateTime startedAt;
    QDateTime lastActivity;
    qint64 messageCount = 0;
    QString model;
    QString title;

    [[nodiscard]] QByteArray toJson() const;
    [[nodiscard]] static std::optional<ConversationSession> fromJson(const QJsonObject &json);
    bool operator==(const ConversationSession &) const = default;
};

/// One access decision of the gateway; held in memory only.
struct AuditEntry {
    QUuid id = QUuid::createUuid();
    QDateTime timestamp = QDateTime::currentDateTimeUtc();
    QString clientIP{};
    QString method{};
    QString path{};
    AccessLevel requiredLevel = AccessLevel::chatOnly;
    bool granted = false;
    QString detail{};

    bool operator==(const AuditEntry &) const = default;
};

struct ModelInfo {
    QString name;
    QString size;
    QString quantization;
    std::optional<QDateTime> modified;
    QString family;
    QString parameterSize;

    bool operator==(const ModelInfo &) const = default;
};

enum class CloudProvider { anthropic, openai, google };

inline constexpr std::array allCloudProviders{CloudProvider::anthropic, CloudProvider::openai, CloudProvider::google};

/// API keys by key name.
using APIKeys = QMap<QString, QString>;
inline constexpr auto elevenLabsKeyName = "ELEVENLABS_API_KEY";

/// The provider's display name.
[[nodiscard]] QString rawValue(CloudProvider provider);
[[nodiscard]] QString keyName(CloudProvider provider);
[[nodiscard]] std::optional<CloudProvider> cloudProviderFrom(QStringView rawValue);

enum class DashboardTab { home, models, sessions, security, settings };

inline constexpr std::array allDashboardTabs{DashboardTab::home, DashboardTab::models, DashboardTab::sessions,
                                             DashboardTab::security, DashboardTab::settings};

/// The tab's title.
[[nodiscard]] QString rawValue(DashboardTab tab);
[[nodiscard]] std::optional<DashboardTab> dashboardTabFrom(QStringView rawValue);
