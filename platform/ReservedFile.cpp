#include "platform/ReservedFile.h"

#include "platform/FileDescriptor.h"
#include "platform/Log.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

namespace {

constexpr QByteArrayView magic = "VYR-RESERVED-2\n";
/// Records of the first version name no state of the file.
constexpr QByteArrayView unbasedMagic = "VYR-RESERVED-1\n";
constexpr qsizetype magicSize = 16;
constexpr qsizetype digestSize = 32;
// The magic, the sequence number, the payload's length and the digest of all these and the payload.
constexpr qsizetype headerSize = magicSize + 8 + 8 + digestSize;
constexpr qsizetype pageSize = 4096;
constexpr mode_t ownerOnly = 0600;

QByteArray sha256(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray number(quint64 value, qsizetype size)
{
    std::array<char, 8> bytes{};
    qToLittleEndian(value, bytes.data());
    return {bytes.data(), size};
}

/// The count of bases, the bases, the changes.
QByteArray encodePayload(const ReservedFile::Record &record)
{
    QByteArray payload = number(quint64(record.bases.size()), 4);
    for (const QByteArray &base : record.bases) {
        payload += base.leftJustified(digestSize, '\0', true);
    }
    return payload + record.changes;
}

std::optional<ReservedFile::Record> decodePayload(QByteArrayView payload)
{
    if (payload.size() < 4) {
        return std::nullopt;
    }
    const auto count = qFromLittleEndian<quint32>(payload.data());
    if (count > quint32((payload.size() - 4) / digestSize)) {
        return std::nullopt;
    }
    ReservedFile::Record record;
    for (quint32 index = 0; index < count; ++index) {
        record.bases.append(payload.sliced(4 + index * digestSize, digestSize).toByteArray());
    }
    record.changes = payload.sliced(4 + count * digestSize).toByteArray();
    return record;
}

QByteArray encodeSlot(quint64 sequence, const ReservedFile::Record &record)
{
    // An earlier version's record keeps its form when it is moved, and so still stands over any state.
    const QByteArray payload = record.isUnbased ? record.changes : encodePayload(record);
    QByteArray slot = (record.isUnbased ? unbasedMagic : magic).toByteArray().leftJustified(magicSize, '\0');
    slot += number(sequence, 8) + number(quint64(payload.size()), 8);
    return slot + sha256(slot + payload) + payload;
}

/// A regular file of this user's, and of no other name: one of another user's, as a restored copy or a run as root
/// leaves it, is neither ours to trust nor ours to keep owner-only, and a hard link leads to a file of the user's.
bool isOurs(const struct stat &status)
{
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1;
}

bool readAllAt(int descriptor, char *data, qsizetype size, off_t offset)
{
    while (size > 0) {
        const ssize_t count = TEMP_FAILURE_RETRY(::pread(descriptor, data, size, offset));
        if (count <= 0) {
            return false;
        }
        data += count;
        size -= count;
        offset += count;
    }
    return true;
}

bool writeAllAt(int descriptor, QByteArrayView bytes, off_t offset)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = TEMP_FAILURE_RETRY(::pwrite(descriptor, bytes.data(), bytes.size(), offset));
        if (written <= 0) {
            return false;
        }
        bytes = bytes.sliced(written);
        offset += written;
    }
    return true;
}

/// The sequence number and the record of one half, if it holds one whole. Reads no more than the record.
std::optional<std::pair<quint64, ReservedFile::Record>> readSlot(int file, off_t offset, qsizetype slotSize)
{
    QByteArray header(headerSize, Qt::Uninitialized);
    if (slotSize < headerSize || !readAllAt(file, header.data(), headerSize, offset)) {
        return std::nullopt;
    }
    const bool isUnbased = header.startsWith(unbasedMagic);
    if (!header.startsWith(magic) && !isUnbased) {
        return std::nullopt;
    }
    const auto sequence = qFromLittleEndian<quint64>(header.constData() + magicSize);
    const auto length = qFromLittleEndian<quint64>(header.constData() + magicSize + 8);
    if (length > quint64(std::min(slotSize - headerSize, ReservedFile::maxRecordSize))) {
        return std::nullopt;
    }
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    if (!readAllAt(file, payload.data(), payload.size(), off_t(offset + headerSize))
        || sha256(header.first(magicSize + 16) + payload) != header.sliced(magicSize + 16, digestSize)) {
        return std::nullopt;
    }
    if (isUnbased) {
        return std::pair{sequence, ReservedFile::Record{.changes = payload, .isUnbased = true}};
    }
    std::optional<ReservedFile::Record> record = decodePayload(payload);
    if (!record) {
        return std::nullopt;
    }
    return std::pair{sequence, std::move(*record)};
}

/// The room itself, never what a link leads to.
FileDescriptor openRoom(const QString &path, int flags)
{
    return FileDescriptor(::open(QFile::encodeName(path), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
}

qsizetype slotSizeOf(int file)
{
    struct stat status{};
    if (::fstat(file, &status) != 0 || !isOurs(status)) {
        return 0;
    }
    return qsizetype(status.st_size / 2);
}

} // namespace

bool ReservedFile::Record::appliesTo(const QByteArray &fileDigest) const
{
    return isUnbased || bases.contains(fileDigest);
}

QByteArray ReservedFile::digestOf(QByteArrayView content)
{
    return sha256(content);
}

ReservedFile::ReservedFile(QString path)
    : m_path(std::move(path))
{
}

qsizetype ReservedFile::capacity() const
{
    struct stat status{};
    if (::lstat(QFile::encodeName(m_path), &status) != 0 || !isOurs(status)) {
        return 0;
    }
    return std::max<qsizetype>(qsizetype(status.st_size / 2) - headerSize, 0);
}

qsizetype ReservedFile::recordSize(const Record &record)
{
    return record.isUnbased ? record.changes.size() : encodePayload(record).size();
}

Failure ReservedFile::reserve(qsizetype size)
{
    const qsizetype slotSize = (headerSize + std::min(size, maxRecordSize) + pageSize - 1) / pageSize * pageSize;
    removeForeign();
    struct stat status{};
    const bool exists = ::lstat(QFile::encodeName(m_path), &status) == 0;
    if (exists && !isOurs(status)) {
        return qt_error_string(S_ISDIR(status.st_mode) ? EISDIR : S_ISLNK(status.st_mode) ? ELOOP : EPERM);
    }
    const auto current = exists ? qsizetype(status.st_size / 2) : 0;
    // Room far beyond the need would be read and written for nothing.
    if (current >= slotSize && current <= 2 * slotSize) {
        return std::nullopt;
    }
    const Slot last = [&] {
        const FileDescriptor file = openRoom(m_path, O_RDONLY);
        return file.isOpen() ? newest(file.get(), slotSizeOf(file.get())) : Slot{};
    }();
    if (last.half >= 0 && headerSize + recordSize(last.record) > slotSize) {
        return qt_error_string(EFBIG);
    }
    // Written out rather than allocated, so that no later write has to turn allocated blocks into written ones.
    QByteArray image = encodeSlot(last.sequence, last.record);
    image.resize(2 * slotSize, '\0');
    const FileDescriptor folder(::open(QFile::encodeName(QFileInfo(m_path).path()), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        return Files::lastError();
    }
    return Files::writeAtomically(folder.get(), QFile::encodeName(QFileInfo(m_path).fileName()), image,
                                  Files::Access::OwnerOnly);
}

ReservedFile::Record ReservedFile::read()
{
    removeForeign();
    const FileDescriptor file = openRoom(m_path, O_RDONLY);
    struct stat status{};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !isOurs(status)) {
        return {};
    }
    // It holds secrets; a mode changed by hand, or by a restored copy, is put right.
    if ((status.st_mode & ALLPERMS) != ownerOnly) {
        ::fchmod(file.get(), ownerOnly);
    }
    return newest(file.get(), qsizetype(status.st_size / 2)).record;
}

ReservedFile::Slot ReservedFile::newest(int file, qsizetype slotSize)
{
    Slot found;
    for (const int half : {0, 1}) {
        auto decoded = readSlot(file, off_t(half * slotSize), slotSize);
        if (decoded && (found.half < 0 || decoded->first > found.sequence)) {
            found = {half, decoded->first, std::move(decoded->second)};
        }
    }
    return found;
}

void ReservedFile::removeForeign()
{
    const QByteArray path = QFile::encodeName(m_path);
    struct stat status{};
    if (::lstat(path, &status) != 0 || isOurs(status)) {
        return;
    }
    // Never opened: a FIFO would hold the open, a device would answer it.
    const bool isRemoved = (S_ISDIR(status.st_mode) ? ::rmdir(path) : ::unlink(path)) == 0;
    if (isRemoved) {
        m_isForeignReported = false;
        Log::line("[VYR Base] ⚠️ " + m_path
                  + " was not a file of ours, and what it held is not trusted: it is made "
                    "anew");
    } else if (!std::exchange(m_isForeignReported, true)) {
        Log::line("[VYR Base] ⚠️ " + m_path + " is not a file of ours, and cannot be made anew: " + Files::lastError());
    }
}

Failure ReservedFile::write(const Record &record)
{
    const FileDescriptor file = openRoom(m_path, O_RDWR);
    if (!file.isOpen()) {
        return Files::lastError();
    }
    const qsizetype slotSize = slotSizeOf(file.get());
    if (headerSize + recordSize(record) > slotSize || recordSize(record) > maxRecordSize) {
        return qt_error_string(slotSize == 0 ? ENOENT : EFBIG);
    }
    const Slot last = newest(file.get(), slotSize);
    const int target = last.half == 0 ? 1 : 0;
    if (!writeAllAt(file.get(), encodeSlot(last.sequence + 1, record), off_t(target * slotSize))
        || ::fdatasync(file.get()) != 0) {
        return Files::lastError();
    }
    return std::nullopt;
}
