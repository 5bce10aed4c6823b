#pragma once

#include "platform/Files.h"
#include "platform/ReservedFile.h"
#include "platform/RetryingWorker.h"

#include <QStringList>
#include <QVariant>

#include <sys/stat.h>

#include <functional>
#include <mutex>
#include <optional>

/// The user's preferences in an owner-only INI file; callable from any thread.
/// A read sees an edit that was made to the file from outside, and a write that fails leaves the file as it was.
/// Beside the file lies room reserved for the changes that must not be lost, also on a full disk: they are kept
/// there until the file holds them, and at the next start they are moved into the file, unless it has changed since
/// they were kept: then the file is newer, and wins.
class Preferences
{
public:
    /// Whether a value kept in the reserved room may go into the file: a damaged or forged room may hold any.
    using KeptValueCheck = std::function<bool(const QString &key, const QVariant &value)>;

    /// `durableKeys` are those that applyDurably() will be given, for which room is kept.
    explicit Preferences(QString file, QStringList durableKeys = {}, KeptValueCheck isSound = {});

    /// Invalid when the key is not set.
    [[nodiscard]] QVariant value(const QString &key) const;
    [[nodiscard]] qint64 integer(const QString &key) const;
    [[nodiscard]] bool boolean(const QString &key) const;
    [[nodiscard]] QString text(const QString &key) const;
    /// Nothing when the key is not set, which an empty list is not.
    [[nodiscard]] std::optional<QStringList> textList(const QString &key) const;
    /// Whether the file was there and could be read when these preferences were made: a key that it lacked then was
    /// not set, rather than lost with the file, or unreadable.
    [[nodiscard]] bool heldFileAtStart() const { return m_heldFileAtStart; }

    /// Takes effect at once and is written in the background, again and again until that succeeds.
    /// An invalid value removes the key.
    void apply(const QString &key, const QVariant &value);
    /// The same, and on the disk before it returns: in the reserved room, without waiting for a write of the file
    /// that is under way, else in the file itself. Answers false when neither took it, as when the room could not be
    /// taken before the disk was full.
    bool applyDurably(const QString &key, const QVariant &value);
    /// Whether the file holds what was last applied to the key.
    [[nodiscard]] bool isSaved(const QString &key) const;
    /// Waits for the disk, and answers whether all that was applied is on it.
    bool flush();
    /// The last flush(), at exit.
    void close();

    /// Waits for the disk, and answers whether the change reached it. If not, it has no effect.
    bool set(const QString &key, const QVariant &value);
    bool remove(const QString &key);
    /// Creates the file when it is missing.
    bool ensureFileExists();

private:
    /// What tells one state of the file from the next, as far as its status can.
    struct Revision {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
    };
    /// What a status equal to the last one tells of the content.
    enum class Trust {
        /// Nothing: a change made within the clock tick of the last one leaves the status as it was.
        none,
        /// That the content is the same: the state was read once the clock was well past its times.
        status,
        /// That the content is ours as long as the file keeps its modification time, set into the past as we wrote it.
        seal,
    };

    /// A write of the file under way: what it puts in the file's place.
    struct PendingWrite {
        QVariantMap values;
        QByteArray content;
        QByteArray digest;
    };

    [[nodiscard]] static Revision revisionOf(const struct stat &status);
    [[nodiscard]] Revision currentRevision() const;
    /// Whether the file is still in the state that `m_stored` was read from or written to. Needs `m_valuesMutex`.
    [[nodiscard]] bool isKnown(const Revision &revision) const;
    /// Brings `m_stored` and `m_digest` up to date, if the file can be read. Needs `m_valuesMutex`.
    bool refresh() const;
    [[nodiscard]] std::optional<QVariant> find(const QString &key) const;
    /// Writes what was applied, and `changes` on top of it.
    bool write(const QVariantMap &changes);
    [[nodiscard]] Failure replaceFile(const QByteArray &content, struct stat &written, bool &isSealed) const;
    /// At start: the changes kept for the file as it is now are applied, and the others dropped.
    void recover();
    /// Makes the record of the changes kept stand over the state `digest` of the file, holding `values`, as well, when
    /// a durable change came after the `durableChanges`th, which the content lacks. Needs `m_reserveMutex`.
    Failure keepReservedOver(quint64 durableChanges, const QVariantMap &values, const QByteArray &digest);
    /// Room for a record of every durable key as the values are now, and for one of `recordSize` bytes.
    /// Needs `m_reserveMutex`.
    Failure reserveRoom(qsizetype recordSize = 0);

    const QString m_file;
    const QByteArray m_nativeFile;
    const QStringList m_durableKeys;
    const KeptValueCheck m_isSound;
    bool m_heldFileAtStart = false;

    // Three locks, always taken in the order in which they are declared here: requests go on reading while a write
    // waits for the disk, and a durable change waits for no write of the file. No write falls between a durable
    // change and the record that keeps it: the record stands over the state that a write under way gives the file
    // as well, and a write clears the room only when it holds all that the room holds.
    std::mutex m_writeMutex;
    bool m_lastWriteFailed = false;

    std::mutex m_reserveMutex;
    ReservedFile m_reserve;
    /// The changes that the reserved room holds, over the states of the file that it names.
    QVariantMap m_reserved;
    QList<QByteArray> m_reservedBases;
    /// For each key kept, its lines in those states: a file that a person edited later still takes the changes of the
    /// keys that they left as they were.
    QVariantMap m_reservedPrevious;

    mutable std::mutex m_valuesMutex;
    mutable std::optional<Revision> m_revision;
    mutable Trust m_trust = Trust::none;
    mutable QVariantMap m_stored;
    /// Of the file as `m_stored` was read from it or written to it; empty while it cannot be read.
    mutable QByteArray m_digest;
    mutable QByteArray m_content;
    /// Applied and not yet on disk.
    QVariantMap m_unsaved;
    /// How many durable changes were applied: a write knows by it which came after its values were taken.
    quint64 m_durableChanges = 0;
    std::optional<PendingWrite> m_pending;

    RetryingWorker m_writer{[this] { return flush(); }};
};
