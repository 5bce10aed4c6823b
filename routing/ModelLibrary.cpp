#include "routing/ModelLibrary.h"

#include "http/LocalModelServer.h"
#include "memory/InstalledModels.h"
#include "routing/ChatFormats.h"

#include <QScopeGuard>

namespace {

/// Far more than a progress line or a refusal takes.
constexpr qsizetype maxLineSize = 1024 * 1024;

Failure refusal(int status, const QByteArray &body)
{
    if (status / 100 == 2) {
        return std::nullopt;
    }
    return errorMessage(Json::parse(body).toObject()).value_or("Ollama returned " + QString::number(status));
}

Failure errorIn(const QJsonObject &line)
{
    return line.contains(u"error") ? errorMessage(line) : std::nullopt;
}

std::optional<double> progressIn(const QJsonObject &line)
{
    if (const double total = line["total"].toDouble(); total > 0) {
        return line["completed"].toDouble() / total * 100;
    }
    return line["status"] == "success" ? std::optional(100.0) : std::nullopt;
}

} // namespace

QCoro::Task<Failure> ModelLibrary::pull(QString name, std::function<void(double)> onProgress)
{
    // Also a pull that failed half-way may have changed what is installed.
    const auto changed = qScopeGuard(&InstalledModels::changed);
    Upstream::Call call(LocalModelServer::pullRequest(name));
    const int status = co_await call.status();
    if (status == 0) {
        co_return call.failure();
    }
    if (status / 100 != 2) {
        co_return refusal(status, co_await call.readUpTo(maxLineSize));
    }

    QByteArray unfinished;
    for (QByteArray bytes = co_await call.read(); !bytes.isEmpty(); bytes = co_await call.read()) {
        QByteArrayList lines = (unfinished + bytes).split('\n');
        unfinished = lines.takeLast().left(maxLineSize);
        for (const QByteArray &text : std::as_const(lines)) {
            const QJsonObject line = Json::parse(text).toObject();
            if (const Failure failure = errorIn(line)) {
                co_return failure;
            }
            if (const std::optional<double> progress = progressIn(line)) {
                onProgress(*progress);
            }
        }
    }
    const Failure failure = call.failure() ? call.failure() : errorIn(Json::parse(unfinished).toObject());
    if (!failure) {
        onProgress(100);
    }
    co_return failure;
}

QCoro::Task<Failure> ModelLibrary::remove(QString name)
{
    const Upstream::Reply reply = co_await Upstream::send(LocalModelServer::deleteRequest(name));
    InstalledModels::changed();
    co_return reply.failure ? reply.failure : refusal(reply.status, reply.body);
}
