#pragma once

#include "platform/Files.h"

#include <QByteArray>
#include <QString>

/// Room taken on the disk ahead of need, for a small record that must reach the disk even when it is full: the file
/// keeps its size and its blocks, and each record overwrites one of its two halves in place and waits for the disk.
/// A record cut short by a crash spoils only its own half, so the one before it is read instead.
/// Not for file systems that copy on write, where an overwrite needs new blocks too. Not thread-safe.
class ReservedFile
{
public:
    explicit ReservedFile(QString path);

    /// Takes room for records of `size` bytes, keeping the last record. Needs free space, so it is done while there is
    /// some; it does nothing when the room is there already.
    Failure reserve(qsizetype size);
    /// The bytes that a record may have. 0 when nothing is reserved.
    [[nodiscard]] qsizetype capacity();

    /// The last record written whole; empty when there is none.
    [[nodiscard]] QByteArray read();
    /// On the disk when it returns. Fails when it does not fit.
    Failure write(const QByteArray &record);

private:
    struct Slot {
        quint64 sequence = 0;
        QByteArray record;
    };

    /// The newest whole record, and which half holds it; -1 for none.
    std::pair<int, Slot> newest();

    const QString m_path;
};
