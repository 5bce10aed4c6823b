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
    const std::optional<State> state = readState();
    if (!state) {
        return {.isComplete = false};
    }
    moveKeptChanges(*state);
    SecretContents contents;
    for (const QString &account : state->secrets.keys()) {
        contents.values.insert(account, state->secrets.value(account).toString());
    }
    return contents;
}

int FileSecretBackend::store(const QString &account, const QString &value, Prompt /*prompt*/)
{
    // A file that cannot be read still holds the other secrets; it is never written over.
    std::optional<State> state = readState();
    if (!state) {
        return -EBADMSG;
    }
    QJsonObject secrets = state->secrets;
    if (value.isEmpty()) {
        secrets.remove(account);
    } else {
        secrets.insert(account, value);
    }
    if (!writeFile(secrets)) {
        // The file now holds every reserved change too.
        if (!state->reservedChanges.isEmpty()) {
            std::ignore = m_reserve.clear();
        }
        m_hasKeptChanges = false;
        reserveRoom();
        return 0;
    }
    QJsonObject changes = state->reservedChanges;
    changes.insert(account, value.isEmpty() ? QJsonValue() : QJsonValue(value));
    const ReservedFile::Record record{.changes = QJsonDocument(changes).toJson(QJsonDocument::Compact),
                                      .bases = {state->fileDigest}};
    const Failure failure = m_reserve.write(record);
    m_hasKeptChanges = !failure || !state->reservedChanges.isEmpty();
    return failure ? -EIO : 0;
}

bool FileSecretBackend::settle()
{
    if (!m_hasKeptChanges) {
        return true;
    }
    // A file that cannot be read is never written over, and what is kept for it waits.
    if (const std::optional<State> state = readState()) {
        moveKeptChanges(*state);
    }
    return !m_hasKeptChanges;
}

void FileSecretBackend::moveKeptChanges(const State &state)
{
    // Kept changes go into the file once it takes them, so that no revoked secret stays there in clear and the loss
    // of the room cannot bring one back.
    m_hasKeptChanges = !state.reservedChanges.isEmpty() && writeFile(state.secrets).has_value();
    if (!state.reservedChanges.isEmpty() && !m_hasKeptChanges) {
        std::ignore = m_reserve.clear();
    }
    reserveRoom();
}

std::optional<FileSecretBackend::State> FileSecretBackend::readState()
{
    State state;
    QByteArray content;
    if (QFileInfo::exists(m_file)) {
        Result<QByteArray> read = Files::read(m_file);
        const QJsonDocument document = QJsonDocument::fromJson(read.value);
        if (read.failure || !document.isObject()) {
            return std::nullopt;
        }
        content = std::move(read.value);
        state.secrets = document.object();
    }
    state.fileDigest = ReservedFile::digestOf(content);

    const ReservedFile::Record record = m_reserve.read();
    if (record.isEmpty()) {
        return state;
    }
    if (!record.appliesTo(state.fileDigest)) {
        // The file has changed since the record was kept, by us or by hand: it is newer.
        std::ignore = m_reserve.clear();
        return state;
    }
    state.reservedChanges = QJsonDocument::fromJson(record.changes).object();
    for (auto change = state.reservedChanges.begin(); change != state.reservedChanges.end(); ++change) {
        if (change->isString()) {
            state.secrets.insert(change.key(), *change);
        } else {
            state.secrets.remove(change.key());
        }
    }
    return state;
}

Failure FileSecretBackend::writeFile(const QJsonObject &secrets) const
{
    Files::makePrivateFolder(QFileInfo(m_file).path());
    return Files::writeAtomically(m_file, QJsonDocument(secrets).toJson(), Files::Access::OwnerOnly);
}

void FileSecretBackend::reserveRoom()
{
    // Room for every secret to change at once, and for a few more.
    constexpr qsizetype least = 16 * 1024;
    if (QFileInfo::exists(m_file)) {
        std::ignore = m_reserve.reserve(std::max(least, 2 * QFileInfo(m_file).size()));
    }
}
