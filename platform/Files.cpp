#include "platform/Files.h"

#include "platform/FileDescriptor.h"
#include "platform/Log.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

FileDescriptor openFolderOf(const QString &path)
{
    return FileDescriptor(::open(QFile::encodeName(QFileInfo(path).path()), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

/// A new or renamed file is durable only once its folder is.
void syncFolder(int folder)
{
    const FileDescriptor readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.isOpen()) {
        ::fsync(readable.get());
    }
}

/// Unlike the canonical path, this also leads to a file that does not exist yet.
QString followLinks(QString path)
{
    constexpr int maxLinks = 40;
    for (int links = 0; links < maxLinks && QFileInfo(path).isSymLink(); ++links) {
        const QFileInfo link(path);
        std::error_code error;
        const auto target = std::filesystem::read_symlink(link.filesystemFilePath(), error);
        path = QFileInfo(link.filesystemPath() / target).filePath();
    }
    return path;
}

bool isBefore(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

timespec nanosecondBefore(timespec time)
{
    if (--time.tv_nsec < 0) {
        time.tv_nsec += 1'000'000'000;
        --time.tv_sec;
    }
    return time;
}

bool setModificationTime(int file, const timespec &time, struct stat &status)
{
    const std::array<timespec, 2> times{{{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, time}};
    return ::futimens(file, times.data()) == 0 && ::fstat(file, &status) == 0;
}

/// Sets the file's modification time below any that a change of its content can give it from now on: a write stamps
/// the file with the clock's time, at the last tick, cut to the file system's granule (a power of ten of
/// nanoseconds, or two seconds). Whether that holds is read back from the file.
bool setPastModificationTime(int file, struct stat &status)
{
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) {
        return false;
    }
    // Not a multiple of ten nanoseconds, so that only a file system that keeps nanoseconds keeps it as it is.
    timespec time = nanosecondBefore(now);
    if (time.tv_nsec % 10 == 0) {
        time = nanosecondBefore(time);
    }
    if (!setModificationTime(file, time, status)) {
        return false;
    }
    if (status.st_mtim == time) {
        return true;
    }
    // Cut to the start of its granule, which a change made now may share: the granule before it is in the past.
    const timespec granule = status.st_mtim;
    return setModificationTime(file, nanosecondBefore(granule), status) && isBefore(status.st_mtim, granule);
}

constexpr QByteArrayView temporaryPrefix = ".vyr-";
// 128 random bits and 32 bits of check value, in hex.
constexpr qsizetype randomDigits = 32;
constexpr qsizetype checkDigits = 8;

QByteArray checkValueOf(QByteArrayView randomPart)
{
    return QCryptographicHash::hash(randomPart, QCryptographicHash::Sha256).toHex().first(checkDigits);
}

/// Exactly the names that temporaryName() gives.
bool isTemporary(QByteArrayView name)
{
    if (name.size() != temporaryPrefix.size() + randomDigits + checkDigits || !name.startsWith(temporaryPrefix)) {
        return false;
    }
    const QByteArrayView digits = name.sliced(temporaryPrefix.size());
    return std::ranges::all_of(digits, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })
        && digits.last(checkDigits) == checkValueOf(digits.first(randomDigits));
}

/// The temporary names of the writes under way, which are nobody's leftovers.
struct PendingNames {
    std::mutex mutex;
    QSet<QByteArray> names;
};

/// Never destroyed: the sweep, which nobody waits for, may still ask while the program exits.
PendingNames &pendingNames()
{
    static auto *const pending = new PendingNames;
    return *pending;
}

class Pending
{
public:
    explicit Pending(QByteArray name)
        : m_name(std::move(name))
    {
        PendingNames &pending = pendingNames();
        const std::scoped_lock lock(pending.mutex);
        pending.names.insert(m_name);
    }
    ~Pending()
    {
        PendingNames &pending = pendingNames();
        const std::scoped_lock lock(pending.mutex);
        pending.names.remove(m_name);
    }
    Q_DISABLE_COPY_MOVE(Pending)

private:
    const QByteArray m_name;
};

bool isPending(const QByteArray &name)
{
    PendingNames &pending = pendingNames();
    const std::scoped_lock lock(pending.mutex);
    return pending.names.contains(name);
}

struct CloseFolder {
    void operator()(DIR *folder) const { ::closedir(folder); }
};

/// One walk below a folder. It uses nothing that the program's exit destroys.
class Sweep
{
public:
    /// Takes the descriptor of the folder.
    void clean(int descriptor)
    {
        struct stat folder{};
        if (::fstat(descriptor, &folder) == 0) {
            m_device = folder.st_dev;
            cleanFolder(descriptor, 0);
        } else {
            ::close(descriptor);
        }
    }

private:
    // A folder of the user's may hold a great many files; what lies beyond is left alone.
    static constexpr int maxEntries = 100'000;
    // Each level holds a descriptor open.
    static constexpr int maxDepth = 64;

    void cleanFolder(int descriptor, int depth)
    {
        const std::unique_ptr<DIR, CloseFolder> folder(::fdopendir(descriptor));
        if (!folder) {
            ::close(descriptor);
            return;
        }
        const int parent = ::dirfd(folder.get());
        while (const dirent *entry = ::readdir(folder.get())) {
            if (++m_visited > maxEntries) {
                return;
            }
            const QByteArray name = QByteArray::fromRawData(entry->d_name, qsizetype(std::strlen(entry->d_name)));
            struct stat status{};
            if (isTemporary(name)) {
                if (!isPending(name) && ::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISREG(status.st_mode) && status.st_uid == m_owner) {
                    ::unlinkat(parent, name, 0);
                }
            } else if ((entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) && depth < maxDepth && name != "."
                       && name != "..") {
                // A mount point shows the other file system's device, and is not mounted by looking.
                if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0
                    && S_ISDIR(status.st_mode) && status.st_dev == m_device) {
                    descend(parent, name, status, depth + 1);
                }
            }
        }
    }

    /// Into the very folder that was looked at, which may have been replaced by a link or a mount meanwhile.
    void descend(int parent, const QByteArray &name, const struct stat &seen, int depth)
    {
        FileDescriptor child(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened{};
        if (child.isOpen() && ::fstat(child.get(), &opened) == 0 && opened.st_dev == seen.st_dev
            && opened.st_ino == seen.st_ino) {
            cleanFolder(child.release(), depth);
        }
    }

    const uid_t m_owner = ::geteuid();
    dev_t m_device{};
    int m_visited = 0;
};

void removeLeftoversIn(const QByteArray &folder)
{
    const int descriptor = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        Sweep().clean(descriptor);
    }
}

} // namespace

QString Files::lastError()
{
    return qt_error_string(errno);
}

Failure Files::makePrivateFolder(const QString &path)
{
    const std::filesystem::path folder = path.toStdString();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    return error ? Failure(QString::fromStdString(error.message())) : std::nullopt;
}

Result<QByteArray> Files::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {.failure = file.errorString()};
    }
    QByteArray content = file.readAll();
    if (file.error() != QFile::NoError) {
        return {.failure = file.errorString()};
    }
    return {std::move(content)};
}

bool Files::writeAll(int descriptor, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = TEMP_FAILURE_RETRY(::write(descriptor, bytes.data(), bytes.size()));
        if (written < 0) {
            return false;
        }
        bytes = bytes.sliced(written);
    }
    return true;
}

namespace {

// Not QSaveFile: in Qt 6.4 it misses a failed flush, and so puts a cut file in the old one's place on a full disk.
Failure replaceEntry(int folder, const QByteArray &name, const QByteArray &content, Files::Access access,
                     struct stat *written, bool *isSealed)
{
    using namespace Files;
    struct stat old{};
    const bool replaces = ::fstatat(folder, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replaces && (S_ISDIR(old.st_mode) || S_ISLNK(old.st_mode))) {
        return qt_error_string(S_ISDIR(old.st_mode) ? EISDIR : ELOOP);
    }
    // Renaming would replace a read-only file just as well.
    if (replaces && ::faccessat(folder, name, W_OK, 0) != 0) {
        return lastError();
    }

    const bool keepsMode = replaces && access == Access::Default;
    const mode_t mode = keepsMode || access == Access::OwnerOnly ? 0600 : 0666;
    const QByteArray temporary = temporaryName();
    const Pending pending(temporary);
    // Without a name until it is complete, so that a write cut short leaves nothing behind.
    // It is given its name through /proc, since AT_EMPTY_PATH needs a capability.
    static const bool canName = QFileInfo::exists("/proc/self/fd");
    FileDescriptor file(canName ? ::openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode) : -1);
    const bool isAnonymous = file.isOpen();
    if (!isAnonymous) {
        file = FileDescriptor(::openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    }
    if (!file.isOpen()) {
        return lastError();
    }
    if (keepsMode) {
        // Fails only on a file system without modes.
        ::fchmod(file.get(), old.st_mode & ACCESSPERMS);
    }
    const QByteArray descriptorPath = "/proc/self/fd/" + QByteArray::number(file.get());
    // The status is taken before the name is: from then on, a change may come from anyone.
    const auto takeStatus = [&] {
        if (written == nullptr) {
            return true;
        }
        *isSealed = setPastModificationTime(file.get(), *written);
        return *isSealed || ::fstat(file.get(), written) == 0;
    };
    if (!writeAll(file.get(), content) || !takeStatus() || ::fsync(file.get()) != 0
        || (isAnonymous && ::linkat(AT_FDCWD, descriptorPath, folder, temporary, AT_SYMLINK_FOLLOW) != 0)
        || ::renameat(folder, temporary, folder, name) != 0) {
        Failure failure = lastError();
        ::unlinkat(folder, temporary, 0);
        return failure;
    }
    syncFolder(folder);
    return std::nullopt;
}

Failure replacePath(const QString &path, const QByteArray &content, Files::Access access, struct stat *written,
                    bool *isSealed)
{
    const QString target = followLinks(path);
    const FileDescriptor folder = openFolderOf(target);
    if (!folder.isOpen()) {
        return Files::lastError();
    }
    return replaceEntry(folder.get(), QFile::encodeName(QFileInfo(target).fileName()), content, access, written,
                        isSealed);
}

} // namespace

Failure Files::writeAtomically(const QString &path, const QByteArray &content, Access access)
{
    return replacePath(path, content, access, nullptr, nullptr);
}

Failure Files::writeAtomically(int folder, const QByteArray &name, const QByteArray &content, Access access)
{
    return replaceEntry(folder, name, content, access, nullptr, nullptr);
}

Failure Files::writeAtomically(const QString &path, const QByteArray &content, Access access, struct stat &written,
                               bool &isSealed)
{
    return replacePath(path, content, access, &written, &isSealed);
}

QByteArray Files::temporaryName()
{
    std::array<quint32, randomDigits / 8> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray digits = QByteArray(reinterpret_cast<const char *>(random.data()), sizeof random).toHex();
    return temporaryPrefix.toByteArray() + digits + checkValueOf(digits);
}

void Files::removeLeftovers(const QString &folder)
{
    removeLeftoversIn(QFile::encodeName(folder));
}

void Files::startRemovingLeftovers(const QStringList &folders)
{
    std::vector<QByteArray> paths;
    std::ranges::transform(folders, std::back_inserter(paths), QFile::encodeName);
    // Not on the thread pool, which the exit waits for.
    try {
        std::thread([paths = std::move(paths)] { std::ranges::for_each(paths, removeLeftoversIn); }).detach();
    } catch (const std::system_error &error) {
        Log::line("[VYR Base] Could not look for what cut writes left: " + QString::fromLocal8Bit(error.what()));
    }
}

Failure Files::appendLines(const QString &path, QByteArray lines)
{
    const FileDescriptor file(::open(QFile::encodeName(path), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    const off_t size = file.isOpen() ? ::lseek(file.get(), 0, SEEK_END) : -1;
    char last = '\n';
    if (size < 0 || (size > 0 && ::pread(file.get(), &last, 1, size - 1) != 1)) {
        return lastError();
    }
    if (last != '\n') {
        lines.prepend('\n');
    }
    if (!writeAll(file.get(), lines) || ::fdatasync(file.get()) != 0) {
        Failure failure = lastError();
        // The caller will try these lines again; a part left behind would then be there twice.
        std::ignore = ::ftruncate(file.get(), size);
        return failure;
    }
    if (size == 0) {
        const FileDescriptor folder = openFolderOf(path);
        if (folder.isOpen()) {
            syncFolder(folder.get());
        }
    }
    return std::nullopt;
}
