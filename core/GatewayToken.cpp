#include "core/GatewayToken.h"

#include "core/AppConfig.h"
#include "core/KeychainManager.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"

GatewayToken &GatewayToken::shared()
{
    static GatewayToken token;
    return token;
}

QString GatewayToken::value() const
{
    const std::scoped_lock lock(m_mutex);
    return m_value;
}

QCoro::Task<> GatewayToken::load()
{
    if (!SecretStore::shared().hasAnswered()) {
        co_return;
    }
    const SecretLookup stored = SecretStore::shared().lookup(KeychainAccount::serverToken);
    if (stored.value) {
        setValue(*stored.value);
        co_return;
    }
    const bool isNew = value().isEmpty();
    if (isNew) {
        setValue(AppConfig::generateToken());
    }
    const bool isStored = stored.answered && co_await KeychainManager::set(value(), KeychainAccount::serverToken);
    if (isNew && !isStored) {
        Log::line("[Keychain] ⚠️ The secret store is not available — until it is, the gateway token is valid for this "
                  "run only");
    }
}

QCoro::Task<bool> GatewayToken::replace(const QString &token)
{
    setValue(token);
    return KeychainManager::set(token, KeychainAccount::serverToken);
}

void GatewayToken::setValue(const QString &token)
{
    const std::scoped_lock lock(m_mutex);
    m_value = token;
}
