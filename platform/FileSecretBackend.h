#pragma once

#include "platform/SecretBackend.h"

#include <QJsonObject>

/// Secrets as one JSON object in an owner-only file, for machines without a Secret Service.
class FileSecretBackend final : public SecretBackend
{
public:
    explicit FileSecretBackend(QString file);

    SecretLookup lookup(const QString &account) override;
    int store(const QString &account, const QString &value) override;

private:
    [[nodiscard]] std::optional<QJsonObject> readSecrets() const;

    const QString m_file;
};
