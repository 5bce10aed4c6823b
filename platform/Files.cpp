#include "platform/Files.h"

#include "platform/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

namespace {

/// A new or renamed file is durable only once its folder is.
void syncFolderOf(const QString &path)
{
    const FileDescriptor folder(::open(QFile::encodeName(QFileInfo(path).path()), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen()) {
        ::fsync(folder.get());
    }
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
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly)
                      && (access == Access::Default || file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
                      && file.write(content) == content.size() && file.commit();
    if (!written) {
        return file.errorString();
    }
    syncFolderOf(path);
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
        syncFolderOf(path);
    }
    return std::nullopt;
}
