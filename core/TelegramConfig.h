#pragma once

#include <QJsonObject>

#include <optional>

struct TelegramConfig {
    QString botToken;
    QString chatId;
    bool enabled = false;

    /// The chat id and the flag are preferences, the token is a secret. Callable from any thread.
    [[nodiscard]] static TelegramConfig stored();
    static void setStored(const TelegramConfig &config);

    [[nodiscard]] bool isActive() const { return enabled && !botToken.isEmpty() && !chatId.isEmpty(); }

    [[nodiscard]] QByteArray toJson() const;
    [[nodiscard]] static std::optional<TelegramConfig> fromJson(const QJsonObject &json);
    bool operator==(const TelegramConfig &) const = default;
};
