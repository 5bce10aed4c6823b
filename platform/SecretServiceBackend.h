#pragma once

#include "platform/SecretBackend.h"

#include <memory>

/// The desktop's keyring, through libsecret. Items are found by their "service" and "account" attributes alone,
/// so they can be read and written with secret-tool as well.
class SecretServiceBackend final : public SecretBackend
{
public:
    /// Null when no Secret Service answers on the session bus.
    [[nodiscard]] static std::unique_ptr<SecretBackend> connect();

    SecretLookup lookup(const QString &account) override;
    int store(const QString &account, const QString &value) override;

private:
    SecretServiceBackend() = default;
};
