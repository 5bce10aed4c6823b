#pragma once

#include "platform/ReservedFile.h"
#include "platform/SecretBackend.h"

#include <QJsonObject>

#include <optional>

/// Secrets as one JSON object in an owner-only file, for machines without a Secret Service. A change that the full
/// disk keeps out of the file goes to room reserved beside it, and into the file with the next change that fits.
class FileSecretBackend final : public SecretBackend
{
public:
    explicit FileSecretBackend(QString file);

    SecretContents read(Prompt prompt) override;
    int store(const QString &account, const QString &value, Prompt prompt) override;

private:
    /// The file's secrets with the reserved changes on top.
    [[nodiscard]] std::optional<QJsonObject> readSecrets();
    /// Account and value, or null for a removed account.
    [[nodiscard]] QJsonObject reservedChanges();
    void reserveRoom();

    const QString m_file;
    ReservedFile m_reserve;
};
