#include "platform/SecretStore.h"

#include "platform/FileSecretBackend.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SecretServiceBackend.h"

SecretStore &SecretStore::shared()
{
    static SecretStore store;
    return store;
}

void SecretStore::setBackend(std::unique_ptr<SecretBackend> backend)
{
    const std::scoped_lock lock(m_backendMutex, m_cacheMutex);
    m_backend = std::move(backend);
    m_cache.clear();
}

SecretLookup SecretStore::lookup(const QString &account)
{
    if (const std::optional<SecretLookup> known = cached(account)) {
        return *known;
    }
    const std::scoped_lock lock(m_backendMutex);
    SecretLookup found = backend().lookup(account);
    remember(account, found);
    return found;
}

int SecretStore::store(const QString &account, const QString &value)
{
    const std::scoped_lock lock(m_backendMutex);
    const int status = backend().store(account, value);
    if (status == 0) {
        remember(account, value.isEmpty() ? SecretLookup{} : SecretLookup{value});
    }
    return status;
}

SecretBackend &SecretStore::backend()
{
    if (!m_backend) {
        m_backend = SecretServiceBackend::connect();
    }
    if (!m_backend) {
        const QString file = Paths::dataFolder() + "/secrets.json";
        Log::line("[Keychain] ⚠️ No Secret Service answers — secrets are kept in the owner-only file " + file);
        m_backend = std::make_unique<FileSecretBackend>(file);
    }
    return *m_backend;
}

std::optional<SecretLookup> SecretStore::cached(const QString &account) const
{
    const std::scoped_lock lock(m_cacheMutex);
    const auto found = m_cache.constFind(account);
    return found == m_cache.cend() ? std::nullopt : std::optional(*found);
}

void SecretStore::remember(const QString &account, const SecretLookup &lookup)
{
    const std::scoped_lock lock(m_cacheMutex);
    m_cache.insert(account, lookup);
}
