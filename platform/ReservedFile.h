#pragma once

#include "platform/Files.h"

#include <QByteArray>
#include <QList>
#include <QString>

/// Room taken on the disk ahead of need, for the changes to a file that must reach the disk even when that file
/// cannot be written, as on a full disk: the room keeps its size and its blocks, and each record overwrites one of
/// its two halves in place and waits for the disk. A record cut short by a crash spoils only its own half, so the one
/// before it is read instead.
/// A record names the states of the file that its changes were made over, so that a file that has changed since, by
/// us or by hand, is newer than the record and wins over it.
/// A room that is not a regular file of this user's, of one name, is not trusted, and is made anew.
/// Not for file systems that copy on write, where an overwrite needs new blocks too. Not thread-safe.
class ReservedFile
{
public:
    struct Record {
        QByteArray changes;
        /// The digests of the file's states that the changes stand over.
        QList<QByteArray> bases;
        /// Kept by an earlier version, which named no state: its changes stand over any.
        bool isUnbased = false;

        [[nodiscard]] bool appliesTo(const QByteArray &fileDigest) const;
        [[nodiscard]] bool isEmpty() const { return changes.isEmpty(); }
    };

    /// What tells one state of a file from another: the digest of its content, a missing file being empty.
    [[nodiscard]] static QByteArray digestOf(QByteArrayView content);

    /// What a record may take at most, whatever a room's header claims: no more is read.
    static constexpr qsizetype maxRecordSize = 1024 * 1024;

    explicit ReservedFile(QString path);

    /// Takes room for records of `size` bytes (as recordSize() counts them, up to maxRecordSize), keeping the last
    /// record, and gives back room that is far more than that. Needs free space, so it is done while there is some; it
    /// does nothing when the room is right already.
    Failure reserve(qsizetype size);
    /// The bytes that a record may take. 0 when nothing is reserved.
    [[nodiscard]] qsizetype capacity() const;
    [[nodiscard]] static qsizetype recordSize(const Record &record);

    /// The last record written whole; an empty one when there is none. Gives the room back to its owner alone.
    /// A room that is not a regular file of this user's holds none: it is removed, and said so once.
    [[nodiscard]] Record read();
    /// On the disk when it returns. Fails when it does not fit.
    Failure write(const Record &record);
    Failure clear() { return write({}); }

private:
    struct Slot {
        int half = -1;
        quint64 sequence = 0;
        Record record;
    };

    /// The newest whole record; `half` is -1 when there is none.
    [[nodiscard]] static Slot newest(int file, qsizetype slotSize);
    /// Removes what stands at the room's place when it is not a regular file of this user's: a link itself, never
    /// what it leads to.
    void removeForeign();

    const QString m_path;
    /// Whether removeForeign() told of what it could not remove, which it then tells no more.
    bool m_isForeignReported = false;
};
