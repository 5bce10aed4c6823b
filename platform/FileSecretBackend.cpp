#include "platform/FileSecretBackend.h"

#include "platform/Files.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>

FileSecretBackend::FileSecretBackend(QString file)
    : m_file(std::move(file))
{
}

SecretLookup FileSecretBackend::lookup(const QString &account)
{
    const std::optional<QJsonObject> secrets = readSecrets();
    if (!secrets) {
        return {.answered = false};
    }
    const QJsonValue value = secrets->value(account);
    return value.isString() ? SecretLookup{value.toString()} : SecretLookup{};
}

int FileSecretBackend::store(const QString &account, const QString &value)
{
    // A file that cannot be read still holds the other secrets; it is never written over.
    std::optional<QJsonObject> secrets = readSecrets();
    if (!secrets) {
        return -EBADMSG;
    }
    if (value.isEmpty()) {
        secrets->remove(account);
    } else {
        secrets->insert(account, value);
    }
    Files::makePrivateFolder(QFileInfo(m_file).path());
    return Files::writeAtomically(m_file, QJsonDocument(*secrets).toJson(), Files::Access::OwnerOnly) ? -EIO : 0;
}

std::optional<QJsonObject> FileSecretBackend::readSecrets() const
{
    if (!QFileInfo::exists(m_file)) {
        return QJsonObject();
    }
    const QJsonDocument document = QJsonDocument::fromJson(Files::read(m_file).value);
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}
