#include "core/Json.h"
#include "gateway/AccessControl.h"
#include "gateway/Handlers.h"
#include "platform/FileDescriptor.h"
#include "platform/Files.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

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

Result<QString> readText(const FileDescriptor &file)
{
    struct stat status {
    };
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
    while (!decode.hasError()) {
        const ssize_t count = TEMP_FAILURE_RETRY(::read(file.get(), block.data(), block.size()));
        if (count < 0) {
            return {.failure = Files::lastError()};
        }
        if (count == 0) {
            break;
        }
        text += QString(decode(QByteArrayView(block).first(count)));
    }
    // A last character that was cut short shows as an error only when something follows it.
    std::ignore = QString(decode(QByteArrayView("\n\n\n")));
    return decode.hasError() ? Result<QString>{.failure = "The file is not UTF-8 text"} : Result<QString>{text};
}

HTTPResponse readFile(const QString &location, const QString &path)
{
    // Opening a FIFO must not wait for a writer, and a link here would be one made since the check.
    const QByteArray name = QFile::encodeName(location);
    const FileDescriptor file(::open(name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen() && (errno == ENOENT || errno == ENOTDIR)) {
        return HTTPResponse::notFound();
    }
    const Result<QString> content = readText(file);
    return content.failure ? HTTPResponse::serverError("Read error: " + *content.failure)
                           : HTTPResponse::json({{"path", path}, {"content", content.value}});
}

HTTPResponse listFolder(const QString &location, const QString &path)
{
    QJsonArray entries;
    std::error_code error;
    for (fs::directory_iterator entry(location.toStdString(), error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        std::error_code brokenLink;
        entries.append(QJsonObject{
            {"name", QString::fromStdString(entry->path().filename())},
            {"isDirectory", entry->is_directory(brokenLink)},
        });
    }
    return error ? HTTPResponse::serverError("List error: " + QString::fromStdString(error.message()))
                 : HTTPResponse::json({{"path", path}, {"entries", entries}});
}

HTTPResponse makeFolder(const QString &location, const QString &path)
{
    std::error_code error;
    fs::create_directories(location.toStdString(), error);
    return error ? HTTPResponse::serverError("Mkdir error: " + QString::fromStdString(error.message()))
                 : HTTPResponse::json({{"status", "created"}, {"path", path}});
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
        const Failure failure = Files::writeAtomically(location, content->toUtf8(), Files::Access::Default);
        return failure ? HTTPResponse::serverError("Write error: " + *failure)
                       : HTTPResponse::json({{"status", "written"}, {"path", path}});
    };
    co_return co_await atAllowedPath(target, AccessLevel::writeFiles, "Write not allowed", writeFile);
}

QCoro::Task<HTTPResponse> handleMkdir(ClientRequest request)
{
    return atAllowedPath(Json::text(request.field(u"path")), AccessLevel::writeFiles, "Mkdir not allowed", makeFolder);
}
