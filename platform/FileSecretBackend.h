#pragma once

#include "platform/ReservedFile.h"
#include "platform/SecretBackend.h"

#include <QJsonObject>

#include <optional>

/// Secrets as one JSON object in an owner-only file, for machines without a Secret Service. A change that the full
/// disk keeps out of the file goes to room reserved beside it, and into the file at the first reading or settle()
/// that finds room; a file changed since the change was kept is newer, and wins.
class FileSecretBackend final : public SecretBackend
{
public:
    explicit FileSecretBackend(QString file);

    SecretContents read(Prompt prompt) override;
    int store(const QString &account, const QString &value, Prompt prompt) override;
    bool settle() override;

private:
    struct State {
        /// The file's, with the reserved changes on top.
        QJsonObject secrets;
        /// Account and value, or null for a removed account.
        QJsonObject reservedChanges;
        QByteArray fileDigest;
    };

    /// Nothing when the file cannot be read.
    [[nodiscard]] std::optional<State> readState();
    [[nodiscard]] Failure writeFile(const QJsonObject &secrets) const;
    void moveKeptChanges(const State &state);
    void reserveRoom();

    const QString m_file;
    ReservedFile m_reserve;
    /// Whether the room may hold changes that the file lacks.
    bool m_hasKeptChanges = true;
};
