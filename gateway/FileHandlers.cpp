#include "core/Json.h"
#include "gateway/AccessControl.h"
#include "gateway/Handlers.h"
#include "http/Connection.h"
#include "platform/FileDescriptor.h"
#include "platform/Files.h"

#include <QFile>
#include <QStringDecoder>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace {

/// Checks the path and runs `operation` on its real location, both off the service thread.
QCoro::Task<HTTPResponse>
atAllowedPath(std::optional<QString> path, AccessLevel level, QString refusal,
              std::function<HTTPResponse(const QString &location, const QString &path)> operation)
{
    if (!path) {
        co_return HTTPResponse::badRequest("Missing 'path'");
    }
    co_return co_await Async::onPool([&] {
        const std::optional<QString> location = AccessControl::allowedLocation(*path, level);
        return location ? operation(*location, *path) : HTTPResponse::forbidden(refusal);
    });
}

enum class Missing { fail, create };

/// A checked location holds no link, so one met here was made since the check, and could lead anywhere. Hence the walk
/// from descriptor to descriptor, which follows none. A failure is told by `errno`.
FileDescriptor openFolder(const QString &location, Missing missing = Missing::fail)
{
    constexpr int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    FileDescriptor folder(::open("/", flags));
    for (const QString &component : location.split(u'/', Qt::SkipEmptyParts)) {
        if (!folder.isOpen()) {
            break;
        }
        const QByteArray name = QFile::encodeName(component);
        if (missing == Missing::create && ::mkdirat(folder.get(), name, 0777) != 0 && errno != EEXIST) {
            return {};
        }
        folder = FileDescriptor(::openat(folder.get(), name, flags));
    }
    return folder;
}

struct Entry {
    FileDescriptor folder;
    QByteArray name;
};

Entry entryAt(const QString &location)
{
    const qsizetype slash = location.lastIndexOf(u'/');
    return {openFolder(location.first(slash)), location == u"/" ? "." : QFile::encodeName(location.sliced(slash + 1))};
}

FileDescriptor openForReading(const QString &location, int flags)
{
    const auto [folder, name] = entryAt(location);
    return FileDescriptor(folder.isOpen() ? ::openat(folder.get(), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | flags)
                                          : -1);
}

Result<QString> readText(const FileDescriptor &file)
{
    struct stat status{};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0) {
        return {.failure = Files::lastError()};
    }
    if (!S_ISREG(status.st_mode)) {
        return {.failure = "Not a regular file"};
    }
    // Decoded block by block, so that a film is turned down at its start and not after it has filled the memory.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    QString text;
    for (qint64 total = 0; !decode.hasError();) {
        const ssize_t count = TEMP_FAILURE_RETRY(::read(file.get(), block.data(), block.size()));
        if (count < 0) {
            return {.failure = Files::lastError()};
        }
        if (count == 0) {
            break;
        }
        // The stated size is not enough: a file may grow, and those in /proc state none.
        total += count;
        if (std::max<qint64>(status.st_size, total) > Connection::maxRequestSize) {
            return {.failure = QString("The file is larger than %1 MiB").arg(Connection::maxRequestSize >> 20)};
        }
        text += QString(decode(QByteArrayView(block).first(count)));
    }
    // A last character that was cut short shows as an error only when something follows it.
    std::ignore = QString(decode(QByteArrayView("\n\n\n")));
    return decode.hasError() ? Result<QString>{.failure = "The file is not UTF-8 text"} : Result<QString>{text};
}

HTTPResponse readFile(const QString &location, const QString &path)
{
    // Opening a FIFO must not wait for a writer.
    const FileDescriptor file = openForReading(location, O_NONBLOCK | O_NOCTTY);
    if (!file.isOpen() && (errno == ENOENT || errno == ENOTDIR)) {
        return HTTPResponse::notFound();
    }
    const Result<QString> content = readText(file);
    return content.failure ? HTTPResponse::serverError("Read error: " + *content.failure)
                           : HTTPResponse::json({{"path", path}, {"content", content.value}});
}

Result<QJsonArray> listEntries(FileDescriptor folder)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> stream(folder.isOpen() ? ::fdopendir(folder.get()) : nullptr,
                                                      ::closedir);
    if (!stream) {
        return {.failure = Files::lastError()};
    }
    const int descriptor = folder.release();
    QJsonArray entries;
    while (true) {
        errno = 0;
        const dirent *entry = ::readdir(stream.get());
        if (!entry) {
            return {entries, errno == 0 ? Failure() : Files::lastError()};
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (name != u"." && name != u"..") {
            struct stat status{};
            const bool isDirectory = ::fstatat(descriptor, entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
            entries.append(QJsonObject{{"name", name}, {"isDirectory", isDirectory}});
        }
    }
}

HTTPResponse listFolder(const QString &location, const QString &path)
{
    const Result<QJsonArray> entries = listEntries(openForReading(location, O_DIRECTORY));
    return entries.failure ? HTTPResponse::serverError("List error: " + *entries.failure)
                           : HTTPResponse::json({{"path", path}, {"entries", entries.value}});
}

HTTPResponse makeFolder(const QString &location, const QString &path)
{
    return openFolder(location, Missing::create).isOpen()
             ? HTTPResponse::json({{"status", "created"}, {"path", path}})
             : HTTPResponse::serverError("Mkdir error: " + Files::lastError());
}

} // namespace

QCoro::Task<HTTPResponse> handleFileRead(ClientRequest request)
{
    return atAllowedPath(request.http.queryParam(u"path"), AccessLevel::readFiles, "Path not allowed", readFile);
}

QCoro::Task<HTTPResponse> handleFileList(ClientRequest request)
{
    return atAllowedPath(request.http.queryParam(u"path"), AccessLevel::readFiles, "Path not allowed", listFolder);
}

QCoro::Task<HTTPResponse> handleFileWrite(ClientRequest request)
{
    const std::optional<QString> target = Json::text(request.field(u"path"));
    const std::optional<QString> content = Json::text(request.field(u"content"));
    if (!target || !content) {
        co_return HTTPResponse::badRequest("Missing 'path' or 'content'");
    }
    const auto writeFile = [&](const QString &location, const QString &path) {
        const auto [folder, name] = entryAt(location);
        const Failure failure =
            folder.isOpen() ? Files::writeAtomically(folder.get(), name, content->toUtf8(), Files::Access::Default)
                            : Files::lastError();
        return failure ? HTTPResponse::serverError("Write error: " + *failure)
                       : HTTPResponse::json({{"status", "written"}, {"path", path}});
    };
    co_return co_await atAllowedPath(target, AccessLevel::writeFiles, "Write not allowed", writeFile);
}

QCoro::Task<HTTPResponse> handleMkdir(ClientRequest request)
{
    return atAllowedPath(Json::text(request.field(u"path")), AccessLevel::writeFiles, "Mkdir not allowed", makeFolder);
}
