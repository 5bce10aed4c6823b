#include "platform/ReservedFile.h"

#include "platform/FileDescriptor.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

namespace {

constexpr QByteArrayView magic = "VYR-RESERVED-1\n";
constexpr qsizetype digestSize = 32;
// The magic, the sequence number, the record's length and the digest of all these and the record.
constexpr qsizetype headerSize = 16 + 8 + 8 + digestSize;
constexpr qsizetype pageSize = 4096;

QByteArray digestOf(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray encodeSlot(quint64 sequence, const QByteArray &record)
{
    QByteArray slot = magic.toByteArray();
    slot.resize(16, '\0');
    std::array<char, 8> number{};
    qToLittleEndian(sequence, number.data());
    slot.append(number.data(), number.size());
    qToLittleEndian(quint64(record.size()), number.data());
    slot.append(number.data(), number.size());
    const QByteArray digest = digestOf(slot + record);
    return slot + digest + record;
}

std::optional<std::pair<quint64, QByteArray>> decodeSlot(QByteArrayView slot)
{
    if (slot.size() < headerSize || !slot.startsWith(magic)) {
        return std::nullopt;
    }
    const auto sequence = qFromLittleEndian<quint64>(slot.data() + 16);
    const auto length = qFromLittleEndian<quint64>(slot.data() + 24);
    if (length > quint64(slot.size() - headerSize)) {
        return std::nullopt;
    }
    const QByteArrayView record = slot.sliced(headerSize, qsizetype(length));
    if (digestOf(slot.first(32).toByteArray() + record.toByteArray()) != slot.sliced(32, digestSize).toByteArray()) {
        return std::nullopt;
    }
    return std::pair{sequence, record.toByteArray()};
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

} // namespace

ReservedFile::ReservedFile(QString path)
    : m_path(std::move(path))
{
}

qsizetype ReservedFile::capacity()
{
    struct stat status{};
    if (::stat(QFile::encodeName(m_path), &status) != 0) {
        return 0;
    }
    return std::max<qsizetype>(qsizetype(status.st_size / 2) - headerSize, 0);
}

Failure ReservedFile::reserve(qsizetype size)
{
    if (capacity() >= size) {
        return std::nullopt;
    }
    const auto [half, slot] = newest();
    const qsizetype slotSize = (headerSize + size + pageSize - 1) / pageSize * pageSize;
    // Written out rather than allocated, so that no later write has to turn allocated blocks into written ones.
    QByteArray image = encodeSlot(slot.sequence, half < 0 ? QByteArray() : slot.record);
    image.resize(2 * slotSize, '\0');
    return Files::writeAtomically(m_path, image, Files::Access::OwnerOnly);
}

QByteArray ReservedFile::read()
{
    return newest().second.record;
}

std::pair<int, ReservedFile::Slot> ReservedFile::newest()
{
    const QByteArray content = Files::read(m_path).value;
    const qsizetype slotSize = content.size() / 2;
    std::pair<int, Slot> found{-1, {}};
    for (const int half : {0, 1}) {
        const auto decoded = decodeSlot(QByteArrayView(content).sliced(half * slotSize, slotSize));
        if (decoded && (found.first < 0 || decoded->first > found.second.sequence)) {
            found = {half, {decoded->first, decoded->second}};
        }
    }
    return found;
}

Failure ReservedFile::write(const QByteArray &record)
{
    const FileDescriptor file(::open(QFile::encodeName(m_path), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat status{};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0) {
        return Files::lastError();
    }
    const auto slotSize = qsizetype(status.st_size / 2);
    if (headerSize + record.size() > slotSize) {
        return qt_error_string(slotSize == 0 ? ENOENT : EFBIG);
    }
    const auto [half, slot] = newest();
    const int target = half == 0 ? 1 : 0;
    if (!writeAllAt(file.get(), encodeSlot(slot.sequence + 1, record), off_t(target * slotSize))
        || ::fdatasync(file.get()) != 0) {
        return Files::lastError();
    }
    return std::nullopt;
}
