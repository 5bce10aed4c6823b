#include "platform/Preferences.h"

#include "platform/Files.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>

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

bool Preferences::set(const QString &key, const QVariant &value)
{
    return write(key, value);
}

bool Preferences::remove(const QString &key)
{
    return write(key, std::nullopt);
}

bool Preferences::ensureFileExists()
{
    // QSettings keeps the permissions of a file that it replaces.
    return QFileInfo::exists(m_file)
        || (!Files::makePrivateFolder(QFileInfo(m_file).path())
            && !Files::writeAtomically(m_file, "[General]\n", Files::Access::OwnerOnly));
}

std::optional<QVariant> Preferences::find(const QString &key) const
{
    // The gateway reads preferences on every request: one stat() is far cheaper than opening QSettings.
    const std::scoped_lock lock(m_cacheMutex);
    struct stat status {
    };
    ::stat(m_nativeFile, &status);
    const Revision revision{status.st_ino, status.st_size, status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
    if (revision != m_revision) {
        const QSettings settings(m_file, QSettings::IniFormat);
        m_values.clear();
        for (const QString &name : settings.allKeys()) {
            m_values.insert(name, settings.value(name));
        }
        m_revision = revision;
    }
    const auto found = m_values.constFind(key);
    return found == m_values.cend() ? std::nullopt : std::optional(*found);
}

bool Preferences::write(const QString &key, const std::optional<QVariant> &value)
{
    const std::scoped_lock lock(m_writeMutex);
    const std::optional<QVariant> previous = find(key);
    const auto dropCache = qScopeGuard([this] {
        const std::scoped_lock cacheLock(m_cacheMutex);
        m_revision.reset();
    });
    ensureFileExists();

    QSettings settings(m_file, QSettings::IniFormat);
    const auto assign = [&](const std::optional<QVariant> &newValue) {
        if (newValue) {
            settings.setValue(key, *newValue);
        } else {
            settings.remove(key);
        }
    };
    assign(value);
    settings.sync();
    if (settings.status() == QSettings::AccessError) {
        // QSettings would go on showing the change, and write it along with a later one.
        assign(previous);
        Log::line("[VYR Base] Could not save the preference " + key + " to " + m_file);
        return false;
    }
    return true;
}
