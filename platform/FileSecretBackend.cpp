#include "platform/FileSecretBackend.h"

#include "platform/Files.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>

FileSecretBackend::FileSecretBackend(QString file)
    : m_file(std::move(file))
    , m_reserve(m_file + ".reserve")
{
}

SecretContents FileSecretBackend::read(Prompt /*prompt*/)
{
    const std::optional<QJsonObject> secrets = readSecrets();
    if (!secrets) {
        return {.isComplete = false};
    }
    reserveRoom();
    SecretContents contents;
    for (const QString &account : secrets->keys()) {
        contents.values.insert(account, secrets->value(account).toString());
    }
    return contents;
}

int FileSecretBackend::store(const QString &account, const QString &value, Prompt /*prompt*/)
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
    const Failure failure = Files::writeAtomically(m_file, QJsonDocument(*secrets).toJson(), Files::Access::OwnerOnly);
    if (!failure) {
        // The file now holds every reserved change too.
        if (!reservedChanges().isEmpty()) {
            std::ignore = m_reserve.write({});
        }
        reserveRoom();
        return 0;
    }
    QJsonObject changes = reservedChanges();
    changes.insert(account, value.isEmpty() ? QJsonValue() : QJsonValue(value));
    return m_reserve.write(QJsonDocument(changes).toJson(QJsonDocument::Compact)) ? -EIO : 0;
}

std::optional<QJsonObject> FileSecretBackend::readSecrets()
{
    QJsonObject secrets;
    if (QFileInfo::exists(m_file)) {
        const QJsonDocument document = QJsonDocument::fromJson(Files::read(m_file).value);
        if (!document.isObject()) {
            return std::nullopt;
        }
        secrets = document.object();
    }
    const QJsonObject changes = reservedChanges();
    for (auto change = changes.begin(); change != changes.end(); ++change) {
        if (change->isString()) {
            secrets.insert(change.key(), *change);
        } else {
            secrets.remove(change.key());
        }
    }
    return secrets;
}

QJsonObject FileSecretBackend::reservedChanges()
{
    return QJsonDocument::fromJson(m_reserve.read()).object();
}

void FileSecretBackend::reserveRoom()
{
    // Room for every secret to change at once, and for a few more.
    constexpr qsizetype least = 16 * 1024;
    if (QFileInfo::exists(m_file)) {
        std::ignore = m_reserve.reserve(std::max(least, 2 * QFileInfo(m_file).size()));
    }
}
