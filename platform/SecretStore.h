#pragma once

#include "platform/SecretBackend.h"

#include <QHash>

#include <memory>
#include <mutex>

/// A secret backend behind a cache; callable from any thread.
/// Only the first read of an account asks the backend, so requests never wait for the keyring.
class SecretStore
{
public:
    static SecretStore &shared();

    /// Without this call the store uses the Secret Service, or the secrets file where none answers.
    void setBackend(std::unique_ptr<SecretBackend> backend);

    [[nodiscard]] SecretLookup lookup(const QString &account);
    /// See SecretBackend::store().
    [[nodiscard]] int store(const QString &account, const QString &value);

private:
    SecretStore() = default;

    SecretBackend &backend();
    [[nodiscard]] std::optional<SecretLookup> cached(const QString &account) const;
    void remember(const QString &account, const SecretLookup &lookup);

    // Two locks, so that cached reads go on while a write waits for the user to unlock the keyring.
    std::mutex m_backendMutex;
    std::unique_ptr<SecretBackend> m_backend;
    mutable std::mutex m_cacheMutex;
    QHash<QString, SecretLookup> m_cache;
};
