#include "platform/Files.h"

#include "platform/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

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

bool writeAll(int descriptor, QByteArrayView bytes)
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

Failure Files::writeAtomically(const QString &path, const QByteArray &content, Access access)
{
    const QString target = followLinks(path);
    const FileDescriptor folder = openFolderOf(target);
    if (!folder.isOpen()) {
        return lastError();
    }
    return writeAtomically(folder.get(), QFile::encodeName(QFileInfo(target).fileName()), content, access);
}

// Not QSaveFile: in Qt 6.4 it misses a failed flush, and so puts a cut file in the old one's place on a full disk.
Failure Files::writeAtomically(int folder, const QByteArray &name, const QByteArray &content, Access access)
{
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
    const QByteArray temporary = ".vyr-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    const FileDescriptor file(::openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                       keepsMode || access == Access::OwnerOnly ? 0600 : 0666));
    if (!file.isOpen()) {
        return lastError();
    }
    if (keepsMode) {
        // Fails only on a file system without modes.
        ::fchmod(file.get(), old.st_mode & ACCESSPERMS);
    }
    if (!writeAll(file.get(), content) || ::fsync(file.get()) != 0
        || ::renameat(folder, temporary, folder, name) != 0) {
        Failure failure = lastError();
        ::unlinkat(folder, temporary, 0);
        return failure;
    }
    syncFolder(folder);
    return std::nullopt;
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
