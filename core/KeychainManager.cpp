#include "core/KeychainManager.h"

#include "core/AppConfig.h"
#include "core/Json.h"
#include "core/TelegramConfig.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"

namespace {

QString apiKeyAccount(const QString &keyName)
{
    return "apikey." + keyName;
}

QStringList apiKeyNames()
{
    QStringList names;
    for (const CloudProvider provider : allCloudProviders) {
        names.append(keyName(provider));
    }
    return names << elevenLabsKeyName;
}

class Migration
{
public:
    [[nodiscard]] bool movedAnything() const { return m_movedAnything; }

    QCoro::Task<> moveServerToken()
    {
        constexpr auto key = "vyrServerToken";
        const QString token = m_preferences.text(key);
        if (!token.isEmpty() && co_await secure(token, KeychainAccount::serverToken)) {
            m_preferences.apply(key, {});
        }
    }

    QCoro::Task<> moveAPIKeys()
    {
        constexpr auto key = "vyrCloudAPIKeys";
        const QVariant stored = m_preferences.value(key);
        QVariantMap keys = stored.toMap();
        const auto isText = [](const QVariant &value) { return value.typeId() == QMetaType::QString; };
        if (!stored.canConvert<QVariantMap>() || !std::ranges::all_of(keys.values(), isText)) {
            co_return;
        }
        for (const QString &name : keys.keys()) {
            const QString value = keys[name].toString();
            if (value.isEmpty() || co_await secure(value, apiKeyAccount(name))) {
                keys.remove(name);
            }
        }
        m_preferences.apply(key, keys.isEmpty() ? QVariant() : keys);
    }

    QCoro::Task<> moveTelegramToken()
    {
        constexpr auto key = "vyrTelegramConfig";
        auto config = TelegramConfig::fromJson(Json::parse(m_preferences.value(key).toByteArray()).toObject());
        if (config && !config->botToken.isEmpty()
            && co_await secure(config->botToken, KeychainAccount::telegramBotToken)) {
            config->botToken.clear();
            m_preferences.apply(key, config->toJson());
        }
    }

private:
    /// Answers whether the legacy copy can go.
    QCoro::Task<bool> secure(QString value, QString account)
    {
        const KeychainManager::Adoption outcome = co_await KeychainManager::adopt(value, account);
        m_movedAnything |= outcome == KeychainManager::Adoption::stored;
        co_return outcome != KeychainManager::Adoption::failed;
    }

    Preferences &m_preferences = AppConfig::defaults();
    bool m_movedAnything = false;
};

} // namespace

std::optional<QString> KeychainManager::get(const QString &account)
{
    return SecretStore::shared().lookup(account).value;
}

QCoro::Task<bool> KeychainManager::set(QString value, QString account)
{
    const int status = co_await SecretStore::shared().store(account, value);
    if (status != 0) {
        Log::line("[Keychain] Failed to store '" + account + "': " + QString::number(status));
    }
    co_return status == 0;
}

APIKeys KeychainManager::getAllAPIKeys()
{
    APIKeys keys;
    for (const QString &name : apiKeyNames()) {
        const QString value = get(apiKeyAccount(name)).value_or(QString());
        if (!value.isEmpty()) {
            keys.insert(name, value);
        }
    }
    return keys;
}

QCoro::Task<bool> KeychainManager::setAPIKey(const QString &keyName, const QString &value)
{
    return set(value, apiKeyAccount(keyName));
}

QCoro::Task<KeychainManager::Adoption> KeychainManager::adopt(QString value, QString account)
{
    const SecretLookup existing = SecretStore::shared().lookup(account);
    // An existing value counts only once it is stored, and it may still be on its way.
    if (!existing.answered || !co_await set(existing.value.value_or(value), account)) {
        co_return Adoption::failed;
    }
    co_return existing.value ? Adoption::alreadyPresent : Adoption::stored;
}

QCoro::Task<> KeychainManager::migrateFromUserDefaults()
{
    Migration migration;
    co_await migration.moveServerToken();
    co_await migration.moveAPIKeys();
    co_await migration.moveTelegramToken();
    if (migration.movedAnything()) {
        Log::line("[Keychain] ✅ Migrated secrets from UserDefaults to Keychain");
    }
}
