#include "core/TelegramConfig.h"

#include "core/AppConfig.h"
#include "core/Json.h"
#include "core/KeychainManager.h"

TelegramConfig TelegramConfig::stored()
{
    // The flag first: whatever was entered before the bridge was switched on is then read as well.
    const bool enabled = AppConfig::defaults().boolean(PreferenceKey::telegramEnabled);
    return {KeychainManager::get(KeychainAccount::telegramBotToken).value_or(QString()),
            AppConfig::defaults().text(PreferenceKey::telegramChatId), enabled};
}

void TelegramConfig::setStored(const TelegramConfig &config)
{
    AppConfig::defaults().set(PreferenceKey::telegramChatId, config.chatId);
    AppConfig::defaults().set(PreferenceKey::telegramEnabled, config.enabled);
    KeychainManager::set(config.botToken, KeychainAccount::telegramBotToken);
}

QByteArray TelegramConfig::toJson() const
{
    return Json::compact(QJsonObject{{"botToken", botToken}, {"chatId", chatId}, {"enabled", enabled}});
}

std::optional<TelegramConfig> TelegramConfig::fromJson(const QJsonObject &json)
{
    if (!json["botToken"].isString() || !json["chatId"].isString() || !json["enabled"].isBool()) {
        return std::nullopt;
    }
    return TelegramConfig{json["botToken"].toString(), json["chatId"].toString(), json["enabled"].toBool()};
}
