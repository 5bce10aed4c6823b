#pragma once

#include <QMap>
#include <QString>

struct SecretContents {
    /// By account name.
    QMap<QString, QString> values{};
    /// False when the store could not be asked or is locked, so more may well exist.
    bool isComplete = true;

    bool operator==(const SecretContents &) const = default;
};

/// A place that keeps one secret text per account name. Calls block.
class SecretBackend
{
public:
    /// Whether a locked store may ask the user for its password.
    enum class Prompt { allowed, never };

    virtual ~SecretBackend() = default;

    [[nodiscard]] virtual SecretContents read(Prompt prompt) = 0;

    /// Replaces the account's value in one step; an empty value removes it.
    /// Answers 0, or the status of a failure that has left the old value in place.
    [[nodiscard]] virtual int store(const QString &account, const QString &value, Prompt prompt) = 0;

    /// Moves what store() had to keep aside (as on a full disk) to where a reading finds it. Answers whether nothing
    /// is left aside.
    [[nodiscard]] virtual bool settle() { return true; }
};
