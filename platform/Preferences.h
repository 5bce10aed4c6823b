#pragma once

#include <QStringList>
#include <QVariant>

#include <sys/stat.h>

#include <mutex>
#include <optional>

/// The user's preferences in an owner-only INI file; callable from any thread.
/// A write is on disk when it returns, and a read sees an edit that was made to the file from outside.
class Preferences
{
public:
    explicit Preferences(QString file);

    /// Invalid when the key is not set.
    [[nodiscard]] QVariant value(const QString &key) const;
    [[nodiscard]] qint64 integer(const QString &key) const;
    [[nodiscard]] bool boolean(const QString &key) const;
    [[nodiscard]] QString text(const QString &key) const;
    /// Nothing when the key is not set, which an empty list is not.
    [[nodiscard]] std::optional<QStringList> textList(const QString &key) const;

    /// Answers whether the change reached the disk.
    bool set(const QString &key, const QVariant &value);
    bool remove(const QString &key);
    /// Creates the file when it is missing.
    bool ensureFileExists();

private:
    /// What tells one state of the file from the next.
    struct Revision {
        ino_t inode = 0;
        off_t size = 0;
        time_t seconds = 0;
        long nanoseconds = 0;
        bool operator==(const Revision &) const = default;
    };

    [[nodiscard]] std::optional<QVariant> find(const QString &key) const;
    bool write(const QString &key, const std::optional<QVariant> &value);

    const QString m_file;
    const QByteArray m_nativeFile;
    // Two locks, so that requests go on reading while a write waits for the disk.
    std::mutex m_writeMutex;
    mutable std::mutex m_cacheMutex;
    mutable std::optional<Revision> m_revision;
    mutable QVariantHash m_values;
};
