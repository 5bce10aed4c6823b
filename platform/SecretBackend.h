#pragma once

#include <QString>

#include <optional>

struct SecretLookup {
    std::optional<QString> value{};
    /// False when the store could not be asked, so an item may well exist.
    bool answered = true;
};

/// A place that keeps one secret text per account name. Calls block.
class SecretBackend
{
public:
    virtual ~SecretBackend() = default;

    [[nodiscard]] virtual SecretLookup lookup(const QString &account) = 0;

    /// Replaces the account's value in one step; an empty value removes it.
    /// Answers 0, or the status of a failure that has left the old value in place.
    [[nodiscard]] virtual int store(const QString &account, const QString &value) = 0;
};
