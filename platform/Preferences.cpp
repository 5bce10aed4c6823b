#include "platform/Preferences.h"

#include "platform/IniFile.h"
#include "platform/Log.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>

namespace {

QVariantMap withChanges(QVariantMap values, const QVariantMap &changes)
{
    for (const auto &[key, value] : changes.asKeyValueRange()) {
        if (value.isValid()) {
            values.insert(key, value);
        } else {
            values.remove(key);
        }
    }
    return values;
}

QByteArray encode(const QVariantMap &values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    stream << values;
    return bytes;
}

QVariantMap decode(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_6_4);
    QVariantMap values;
    stream >> values;
    return stream.status() == QDataStream::Ok ? values : QVariantMap();
}

/// Room for all of a small file's values many times over, since a few of them may have to go in at once.
qsizetype roomFor(qsizetype fileSize)
{
    constexpr qsizetype least = 16 * 1024;
    return std::max(least, 4 * fileSize);
}

} // namespace

Preferences::Preferences(QString file)
    : m_file(std::move(file))
    , m_nativeFile(QFile::encodeName(m_file))
    , m_reserve(m_file + ".reserve")
{
    // What the file may not have taken before the last exit.
    m_reserved = decode(m_reserve.read());
    m_unsaved = m_reserved;
    if (!m_unsaved.isEmpty()) {
        m_writer.wake();
    }
}

QVariant Preferences::value(const QString &key) const
{
    return find(key).value_or(QVariant());
}

qint64 Preferences::integer(const QString &key) const
{
    return value(key).toLongLong();
}

bool Preferences::boolean(const QString &key) const
{
    return value(key).toBool();
}

QString Preferences::text(const QString &key) const
{
    // A hand-written text with an unquoted comma reads as a list.
    const QVariant stored = value(key);
    return stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(u", ") : stored.toString();
}

std::optional<QStringList> Preferences::textList(const QString &key) const
{
    const std::optional<QVariant> stored = find(key);
    if (!stored) {
        return std::nullopt;
    }
    QStringList list = stored->toStringList();
    list.removeAll(QString());
    return list;
}

void Preferences::apply(const QString &key, const QVariant &value)
{
    const std::scoped_lock lock(m_valuesMutex);
    m_unsaved.insert(key, value);
    m_writer.wake();
}

bool Preferences::applyDurably(const QString &key, const QVariant &value)
{
    const std::scoped_lock lock(m_reserveMutex);
    apply(key, value);
    QVariantMap reserved = m_reserved;
    reserved.insert(key, value);
    const QByteArray record = encode(reserved);
    if (m_reserve.capacity() < record.size()) {
        reserve(record.size());
    }
    if (const Failure failure = m_reserve.write(record)) {
        Log::line("[VYR Base] ⚠️ Could not keep '" + key + "' safe from a full disk: " + *failure);
        return false;
    }
    m_reserved = reserved;
    return true;
}

bool Preferences::flush()
{
    return write({});
}

void Preferences::close()
{
    m_writer.stop();
    if (flush()) {
        return;
    }
    const std::scoped_lock lock(m_reserveMutex, m_valuesMutex);
    const bool areReserved = std::ranges::all_of(m_unsaved.asKeyValueRange(), [&](const auto &entry) {
        return m_reserved.contains(entry.first) && m_reserved[entry.first] == entry.second;
    });
    if (!areReserved) {
        Log::line("[VYR Base] ⚠️ Changed preferences are lost: they could not be saved to " + m_file);
    }
}

bool Preferences::set(const QString &key, const QVariant &value)
{
    return write({{key, value}});
}

bool Preferences::remove(const QString &key)
{
    return set(key, {});
}

bool Preferences::ensureFileExists()
{
    const std::scoped_lock lock(m_writeMutex);
    const bool exists = QFileInfo::exists(m_file) || !replaceFile({});
    if (exists) {
        const std::scoped_lock reserveLock(m_reserveMutex);
        reserve(roomFor(QFileInfo(m_file).size()));
    }
    return exists;
}

Preferences::Revision Preferences::currentRevision() const
{
    struct stat status{};
    ::stat(m_nativeFile, &status);
    return {status.st_ino, status.st_size, status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
}

bool Preferences::refresh() const
{
    // The gateway reads preferences on every request: one stat() is far cheaper than opening QSettings.
    const Revision revision = currentRevision();
    if (revision == m_revision) {
        return true;
    }
    std::optional<QVariantMap> values = IniFile::read(m_file);
    if (values) {
        m_stored = std::move(*values);
        m_revision = revision;
    }
    return values.has_value();
}

std::optional<QVariant> Preferences::find(const QString &key) const
{
    const std::scoped_lock lock(m_valuesMutex);
    if (const auto unsaved = m_unsaved.constFind(key); unsaved != m_unsaved.cend()) {
        return unsaved->isValid() ? std::optional(*unsaved) : std::nullopt;
    }
    refresh();
    const auto stored = m_stored.constFind(key);
    return stored == m_stored.cend() ? std::nullopt : std::optional(*stored);
}

bool Preferences::write(const QVariantMap &changes)
{
    const std::scoped_lock writeLock(m_writeMutex);
    std::unique_lock lock(m_valuesMutex);
    const QVariantMap applied = m_unsaved;
    if (applied.isEmpty() && changes.isEmpty()) {
        return true;
    }
    const bool isReadable = refresh();
    const QVariantMap values = withChanges(withChanges(m_stored, applied), changes);
    lock.unlock();

    // A file that cannot be read still holds the other preferences; it is never written over.
    const Failure failure = isReadable ? replaceFile(values) : Failure("It cannot be read");
    const bool isRepeat = std::exchange(m_lastWriteFailed, failure.has_value()) && changes.isEmpty();
    if (failure) {
        if (!isRepeat) {
            Log::line("[VYR Base] Could not save the preferences to " + m_file + ": " + *failure);
        }
        return false;
    }

    lock.lock();
    m_stored = values;
    m_revision = currentRevision();
    m_unsaved.removeIf(
        [&](QVariantMap::iterator entry) { return applied.contains(entry.key()) && applied[entry.key()] == *entry; });
    lock.unlock();
    settleReserve(QFileInfo(m_file).size());
    return true;
}

void Preferences::settleReserve(qsizetype fileSize)
{
    const std::scoped_lock reserveLock(m_reserveMutex);
    std::unique_lock lock(m_valuesMutex);
    // A value still unsaved is newer than the file's, and may be the one reserved.
    QVariantMap reserved = m_reserved;
    reserved.removeIf([&](QVariantMap::iterator entry) { return !m_unsaved.contains(entry.key()); });
    lock.unlock();
    if (reserved != m_reserved && !m_reserve.write(encode(reserved))) {
        m_reserved = reserved;
    }
    reserve(roomFor(fileSize));
}

void Preferences::reserve(qsizetype size)
{
    if (m_reserve.capacity() < size) {
        Files::makePrivateFolder(QFileInfo(m_file).path());
        m_reserve.reserve(std::max(size, roomFor(QFileInfo(m_file).size())));
    }
}

Failure Preferences::replaceFile(const QVariantMap &values) const
{
    if (!QFileInfo::exists(m_file)) {
        Files::makePrivateFolder(QFileInfo(m_file).path());
    }
    return Files::writeAtomically(m_file, IniFile::format(values), Files::Access::OwnerOnly);
}
