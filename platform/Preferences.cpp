#include "platform/Preferences.h"

#include "platform/IniFile.h"
#include "platform/Log.h"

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

} // namespace

Preferences::Preferences(QString file)
    : m_file(std::move(file))
    , m_nativeFile(QFile::encodeName(m_file))
{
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

bool Preferences::flush()
{
    return write({});
}

void Preferences::close()
{
    m_writer.stop();
    if (!flush()) {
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
    return QFileInfo::exists(m_file) || !replaceFile({});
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
    return true;
}

Failure Preferences::replaceFile(const QVariantMap &values) const
{
    if (!QFileInfo::exists(m_file)) {
        Files::makePrivateFolder(QFileInfo(m_file).path());
    }
    return Files::writeAtomically(m_file, IniFile::format(values), Files::Access::OwnerOnly);
}
