#include "core/GatewayToken.h"

#include "core/AppConfig.h"
#include "core/KeychainManager.h"
#include "platform/Log.h"

GatewayToken &GatewayToken::shared()
{
    static GatewayToken token;
    return token;
}

GatewayToken::GatewayToken()
    : m_value(KeychainManager::get(KeychainAccount::serverToken).value_or(QString()))
{
    if (!m_value.isEmpty()) {
        return;
    }
    m_value = AppConfig::generateToken();
    if (KeychainManager::adopt(m_value, KeychainAccount::serverToken) == KeychainManager::Adoption::failed) {
        Log::line(
            "[Keychain] ⚠️ The secret store is not available — the gateway token is valid for this run only");
    }
}

QString GatewayToken::value() const
{
    const std::scoped_lock lock(m_mutex);
    return m_value;
}

void GatewayToken::replace(const QString &token)
{
    {
        const std::scoped_lock lock(m_mutex);
        m_value = token;
    }
    KeychainManager::set(token, KeychainAccount::serverToken);
}
