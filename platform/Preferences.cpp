#include "platform/Preferences.h"

#include "platform/IniFile.h"
#include "platform/Log.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>

#include <ctime>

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

/// The changes kept, and for each of their keys how it stood in the states of the file that they were kept over.
struct Kept {
    QVariantMap changes;
    QVariantMap previous;
};

/// The previous lines come after the changes, where an earlier version, which reads only the changes, ignores them.
QByteArray encode(const Kept &kept)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    stream << kept.changes << kept.previous;
    return bytes;
}

Kept decode(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_6_4);
    Kept kept;
    stream >> kept.changes;
    if (stream.status() != QDataStream::Ok) {
        return {};
    }
    // An earlier version's record tells none.
    stream >> kept.previous;
    if (stream.status() != QDataStream::Ok) {
        kept.previous.clear();
    }
    return kept;
}

/// How the key stands in a file of these values, the same for a value as written and as read back, and for a key
/// that is not there.
QByteArray lineOf(const QVariantMap &values, const QString &key)
{
    return IniFile::format({{key, values.value(key)}});
}

void addLines(QVariantMap &previous, const QStringList &keys, const QVariantMap &values)
{
    for (const QString &key : keys) {
        QVariantList lines = previous.value(key).toList();
        if (const QByteArray line = lineOf(values, key); !lines.contains(line)) {
            lines.append(line);
        }
        previous.insert(key, lines);
    }
}

/// Whether a change made from `now` on would give the file other times than these: its clock ticks and its granule
/// (up to two seconds) are far behind.
bool isLongBefore(const timespec &time, const timespec &now)
{
    constexpr time_t margin = 3;
    return time.tv_sec + margin < now.tv_sec;
}

/// Kept for the durable keys: all of them may change at once, and a list among them may grow meanwhile.
qsizetype roomFor(qsizetype recordSize)
{
    constexpr qsizetype least = 16 * 1024;
    return std::max(least, 2 * recordSize);
}

} // namespace

Preferences::Preferences(QString file, QStringList durableKeys, KeptValueCheck isSound)
    : m_file(std::move(file))
    , m_nativeFile(QFile::encodeName(m_file))
    , m_durableKeys(std::move(durableKeys))
    , m_isSound(std::move(isSound))
    , m_reserve(m_file + ".reserve")
{
    recover();
    const std::scoped_lock lock(m_valuesMutex);
    m_heldFileAtStart = refresh() && m_revision && m_revision->exists;
}

void Preferences::recover()
{
    const std::scoped_lock lock(m_reserveMutex, m_valuesMutex);
    const ReservedFile::Record record = m_reserve.read();
    if (record.isEmpty()) {
        return;
    }
    if (!refresh()) {
        // Nothing can be told of a file that cannot be read, and it is never written over.
        return;
    }
    Kept kept = decode(record.changes);
    if (record.appliesTo(m_digest)) {
        m_reservedBases = record.isUnbased ? QList{m_digest} : record.bases;
        m_reservedPrevious = kept.previous;
    } else {
        // The file has changed since the record was kept, by us or by hand: it is newer for the keys that changed in
        // it, and only for those.
        QStringList edited;
        kept.changes.removeIf([&](QVariantMap::iterator entry) {
            const bool isEdited = !kept.previous.value(entry.key()).toList().contains(lineOf(m_stored, entry.key()));
            if (isEdited) {
                edited.append(entry.key());
            }
            return isEdited;
        });
        if (!edited.isEmpty() && !kept.previous.isEmpty()) {
            Log::line("[VYR Base] " + m_file + " was edited after a change of " + edited.join(", ")
                      + " was kept for it: the edit stands");
        }
        m_reservedBases = {m_digest};
        m_reservedPrevious.clear();
        addLines(m_reservedPrevious, kept.changes.keys(), m_stored);
    }
    // What the file may not have taken before the last exit, moved into it as soon as it can be.
    m_reserved = kept.changes;
    if (m_isSound) {
        m_reserved.removeIf([&](QVariantMap::iterator entry) { return !m_isSound(entry.key(), entry.value()); });
    }
    if (m_reserved.isEmpty()) {
        m_reservedBases.clear();
        m_reservedPrevious.clear();
        std::ignore = m_reserve.clear();
        return;
    }
    m_unsaved = m_reserved;
    m_writer.wake();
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
    {
        const std::scoped_lock lock(m_reserveMutex);
        Kept kept{.changes = m_reserved};
        kept.changes.insert(key, value);
        ReservedFile::Record record;
        {
            const std::scoped_lock valuesLock(m_valuesMutex);
            m_unsaved.insert(key, value);
            ++m_durableChanges;
            if (refresh()) {
                record.bases = {m_digest};
                addLines(kept.previous, kept.changes.keys(), m_stored);
                // A write that took its values before this change may still put them in the file's place.
                if (m_pending) {
                    record.bases.append(m_pending->digest);
                    addLines(kept.previous, kept.changes.keys(), m_pending->values);
                }
            }
        }
        record.changes = encode(kept);
        m_writer.wake();
        Failure failure;
        if (record.bases.isEmpty()) {
            // Over a file that cannot be read, a record would never apply.
            failure = "It cannot be read";
        } else if (const qsizetype size = ReservedFile::recordSize(record); m_reserve.capacity() < size) {
            failure = reserveRoom(size);
        }
        if (!failure) {
            failure = m_reserve.write(record);
        }
        if (!failure) {
            m_reserved = kept.changes;
            m_reservedBases = record.bases;
            m_reservedPrevious = kept.previous;
            return true;
        }
        Log::line("[VYR Base] ⚠️ Could not keep '" + key + "' safe from a full disk: " + *failure);
    }
    // Without the room, the file itself may still take it.
    return flush();
}

bool Preferences::isSaved(const QString &key) const
{
    const std::scoped_lock lock(m_valuesMutex);
    return !m_unsaved.contains(key);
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
    const std::scoped_lock lock(m_writeMutex, m_reserveMutex);
    struct stat written{};
    bool isSealed = false;
    const bool exists = QFileInfo::exists(m_file) || !replaceFile(IniFile::format({}), written, isSealed);
    if (exists) {
        std::ignore = reserveRoom();
    }
    return exists;
}

Preferences::Revision Preferences::revisionOf(const struct stat &status)
{
    return {.exists = true,
            .device = status.st_dev,
            .inode = status.st_ino,
            .size = status.st_size,
            .modified = status.st_mtim,
            .changed = status.st_ctim};
}

Preferences::Revision Preferences::currentRevision() const
{
    struct stat status{};
    return ::stat(m_nativeFile, &status) == 0 ? revisionOf(status) : Revision{};
}

bool Preferences::isKnown(const Revision &revision) const
{
    if (!m_revision || revision.exists != m_revision->exists) {
        return false;
    }
    // A file that is made shows, whenever it comes.
    if (!revision.exists) {
        return true;
    }
    const bool isSameFile = revision.device == m_revision->device && revision.inode == m_revision->inode
                         && revision.size == m_revision->size && revision.modified == m_revision->modified;
    switch (m_trust) {
    case Trust::seal:
        return isSameFile;
    case Trust::status:
        return isSameFile && revision.changed == m_revision->changed;
    case Trust::none:
        return false;
    }
    return false;
}

bool Preferences::refresh() const
{
    // The gateway reads preferences on every request: one stat() is far cheaper than reading the file.
    const Revision revision = currentRevision();
    if (isKnown(revision)) {
        return true;
    }
    // Taken before the content is read, as the status is.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const Result<QByteArray> content = Files::read(m_file);
    const bool isMissing = content.failure && !QFileInfo::exists(m_file);
    if (content.failure && !isMissing) {
        return false;
    }
    // The status was taken before the content was read: a change made after the reading shows in it once the
    // clock is past the file's times.
    const Trust trust =
        isLongBefore(revision.modified, now) && isLongBefore(revision.changed, now) ? Trust::status : Trust::none;
    if (!m_digest.isEmpty() && content.value == m_content) {
        m_revision = revision;
        m_trust = trust;
        return true;
    }
    // What a write under way has just put in the file's place need not be parsed again.
    if (!isMissing && m_pending && content.value == m_pending->content) {
        m_stored = m_pending->values;
        m_digest = m_pending->digest;
        m_content = m_pending->content;
        m_revision = revision;
        m_trust = trust;
        return true;
    }
    // The values and the digest are of the same bytes.
    std::optional<QVariantMap> values = IniFile::parse(content.value);
    if (!values) {
        return false;
    }
    m_stored = std::move(*values);
    m_digest = ReservedFile::digestOf(content.value);
    m_content = content.value;
    m_revision = revision;
    m_trust = trust;
    return true;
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
    const quint64 durableChanges = m_durableChanges;
    lock.unlock();

    // A file that cannot be read still holds the other preferences; it is never written over.
    const QByteArray content = IniFile::format(values);
    const QByteArray digest = ReservedFile::digestOf(content);
    Failure failure = isReadable ? std::nullopt : Failure("It cannot be read");
    if (isReadable) {
        const std::scoped_lock reserveLock(m_reserveMutex);
        failure = keepReservedOver(durableChanges, values, digest);
        if (!failure) {
            // From here on, a durable change names this content too.
            lock.lock();
            m_pending = PendingWrite{.values = values, .content = content, .digest = digest};
            lock.unlock();
        }
    }
    struct stat written{};
    bool isSealed = false;
    if (!failure) {
        failure = replaceFile(content, written, isSealed);
    }

    const std::scoped_lock reserveLock(m_reserveMutex);
    lock.lock();
    m_pending.reset();
    if (failure) {
        lock.unlock();
        if (!std::exchange(m_lastWriteFailed, true) || !changes.isEmpty()) {
            Log::line("[VYR Base] Could not save the preferences to " + m_file + ": " + *failure);
        }
        return false;
    }
    m_lastWriteFailed = false;
    const bool isNewest = m_durableChanges == durableChanges;
    m_stored = values;
    m_digest = digest;
    m_content = content;
    // What we wrote, never what the path shows by now: a change may have come right after it.
    m_revision = revisionOf(written);
    m_trust = isSealed ? Trust::seal : Trust::none;
    m_unsaved.removeIf(
        [&](QVariantMap::iterator entry) { return applied.contains(entry.key()) && applied[entry.key()] == *entry; });
    lock.unlock();

    // A durable change made while this write ran is not in the file, and its record still applies to it. A record
    // that could not be cleared is cleared at the next write: it would stand over a file that came back to its lines.
    if (isNewest && !m_reserved.isEmpty() && !m_reserve.clear()) {
        m_reserved.clear();
        m_reservedBases.clear();
        m_reservedPrevious.clear();
    }
    std::ignore = reserveRoom();
    return true;
}

Failure Preferences::keepReservedOver(quint64 durableChanges, const QVariantMap &values, const QByteArray &digest)
{
    {
        const std::scoped_lock lock(m_valuesMutex);
        if (m_durableChanges == durableChanges) {
            return std::nullopt;
        }
    }
    if (m_reserved.isEmpty() || m_reservedBases.contains(digest)) {
        return std::nullopt;
    }
    // Changes kept since the content's values were taken are not in it: their record must stand over it too.
    Kept kept{.changes = m_reserved, .previous = m_reservedPrevious};
    addLines(kept.previous, m_reserved.keys(), values);
    ReservedFile::Record record{.changes = encode(kept), .bases = m_reservedBases};
    record.bases.append(digest);
    if (Failure failure = m_reserve.write(record)) {
        return failure;
    }
    m_reservedBases = record.bases;
    m_reservedPrevious = kept.previous;
    return std::nullopt;
}

Failure Preferences::reserveRoom(qsizetype recordSize)
{
    if (m_durableKeys.isEmpty() && recordSize == 0) {
        return std::nullopt;
    }
    QVariantMap durable;
    {
        const std::scoped_lock lock(m_valuesMutex);
        for (const QString &key : m_durableKeys) {
            if (const auto unsaved = m_unsaved.constFind(key); unsaved != m_unsaved.cend()) {
                durable.insert(key, *unsaved);
            } else if (const auto stored = m_stored.constFind(key); stored != m_stored.cend()) {
                durable.insert(key, *stored);
            }
        }
    }
    durable.insert(m_reserved);
    // Over the file and a write under way.
    Kept kept{.changes = durable};
    for (const QString &key : durable.keys()) {
        const QByteArray line = lineOf(durable, key);
        kept.previous.insert(key, QVariantList{line, line});
    }
    const QByteArray base = ReservedFile::digestOf({});
    const qsizetype size =
        std::max(recordSize, ReservedFile::recordSize({.changes = encode(kept), .bases = {base, base}}));
    if (!QFileInfo::exists(QFileInfo(m_file).path())) {
        Files::makePrivateFolder(QFileInfo(m_file).path());
    }
    return m_reserve.reserve(roomFor(size));
}

Failure Preferences::replaceFile(const QByteArray &content, struct stat &written, bool &isSealed) const
{
    if (!QFileInfo::exists(m_file)) {
        Files::makePrivateFolder(QFileInfo(m_file).path());
    }
    return Files::writeAtomically(m_file, content, Files::Access::OwnerOnly, written, isSealed);
}
