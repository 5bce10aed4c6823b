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

    void moveServerToken()
    {
        constexpr auto key = "vyrServerToken";
        const QString token = m_preferences.text(key);
        if (!token.isEmpty() && secure(token, KeychainAccount::serverToken)) {
            m_preferences.remove(key);
        }
    }

    void moveAPIKeys()
    {
        constexpr auto key = "vyrCloudAPIKeys";
        const QVariant stored = m_preferences.value(key);
        QVariantMap keys = stored.toMap();
        const auto isText = [](const QVariant &value) { return value.typeId() == QMetaType::QString; };
        if (!stored.canConvert<QVariantMap>() || !std::ranges::all_of(keys.values(), isText)) {
            return;
        }
        keys.removeIf([this](QVariantMap::iterator entry) {
            return entry->toString().isEmpty() || secure(entry->toString(), apiKeyAccount(entry.key()));
        });
        if (keys.isEmpty()) {
            m_preferences.remove(key);
        } else {
            m_preferences.set(key, keys);
        }
    }

    void moveTelegramToken()
    {
        constexpr auto key = "vyrTelegramConfig";
        auto config = TelegramConfig::fromJson(Json::parse(m_preferences.value(key).toByteArray()).toObject());
        if (config && !config->botToken.isEmpty() && secure(config->botToken, KeychainAccount::telegramBotToken)) {
            config->botToken.clear();
            m_preferences.set(key, config->toJson());
        }
    }

private:
    /// Answers whether the legacy copy can go.
    bool secure(const QString &value, const QString &account)
    {
        const KeychainManager::Adoption outcome = KeychainManager::adopt(value, account);
        m_movedAnything |= outcome == KeychainManager::Adoption::stored;
        return outcome != KeychainManager::Adoption::failed;
    }

    Preferences &m_preferences = AppConfig::defaults();
    bool m_movedAnything = false;
};

} // namespace

std::optional<QString> KeychainManager::get(const QString &account)
{
    return SecretStore::shared().lookup(account).value;
}

bool KeychainManager::set(const QString &value, const QString &account)
{
    const int status = SecretStore::shared().store(account, value);
    if (status != 0) {
        Log::line("[Keychain] Failed to store '" + account + "': " + QString::number(status));
    }
    return status == 0;
}

APIKeys KeychainManager::getAllAPIKeys()
{
    APIKeys keys;
    for (const QString &name : apiKeyNames()) {
        const QString key = get(apiKeyAccount(name)).value_or(QString());
        if (!key.isEmpty()) {
            keys.insert(name, key);
        }
    }
    return keys;
}

void KeychainManager::setAllAPIKeys(const APIKeys &keys)
{
    // Only what changed is written: a key that could not be read at launch must not be taken for a removed one.
    const APIKeys current = getAllAPIKeys();
    for (const QString &name : apiKeyNames()) {
        if (keys.value(name) != current.value(name)) {
            set(keys.value(name), apiKeyAccount(name));
        }
    }
}

KeychainManager::Adoption KeychainManager::adopt(const QString &value, const QString &account)
{
    const SecretLookup existing = SecretStore::shared().lookup(account);
    if (!existing.value.value_or(QString()).isEmpty()) {
        return Adoption::alreadyPresent;
    }
    return existing.answered && set(value, account) ? Adoption::stored : Adoption::failed;
}

void KeychainManager::migrateFromUserDefaults()
{
    Migration migration;
    migration.moveServerToken();
    migration.moveAPIKeys();
    migration.moveTelegramToken();
    if (migration.movedAnything()) {
        Log::line("[Keychain] ✅ Migrated secrets from UserDefaults to Keychain");
    }
}
