#include "http/LocalModelServer.h"

#include "core/Json.h"
#include "core/Text.h"

using namespace std::chrono_literals;

namespace {

QUrl &ollamaURL()
{
    static QUrl url(QString("http://") + LocalModelServer::hostAndPort);
    return url;
}

QUrl endpoint(const QString &path)
{
    QUrl url = ollamaURL();
    url.setPath(path);
    return url;
}

/// The server's calls only compute, or pull and delete what a second call finds pulled or deleted.
Upstream::Request repeatable(Upstream::Request request)
{
    request.isRepeatable = true;
    return request;
}

} // namespace

void LocalModelServer::setBaseURL(const QString &baseURL)
{
    ollamaURL() = QUrl(baseURL);
}

QUrl LocalModelServer::tagsURL()
{
    return endpoint("/api/tags");
}

QCoro::Task<Upstream::Reply> LocalModelServer::tags(std::stop_token stop)
{
    // The launch waits for this call, so a server that hangs must not hold it for long.
    return Upstream::send({.url = tagsURL(), .timeout = 10s}, std::move(stop));
}

std::optional<QStringList> LocalModelServer::modelNames(const Upstream::Reply &tags)
{
    const std::optional<Json::Objects> models = Json::objects(Json::parse(tags.body)["models"]);
    if (!models) {
        return std::nullopt;
    }
    QStringList names;
    for (const QJsonObject &model : *models) {
        if (const std::optional<QString> name = Json::text(model["name"])) {
            names.append(*name);
        }
    }
    return names;
}

Upstream::Request LocalModelServer::chatRequest(const QJsonObject &body)
{
    return repeatable(Upstream::jsonPost(endpoint("/v1/chat/completions"), body, 300s));
}

Upstream::Request LocalModelServer::pullRequest(const QString &model)
{
    return repeatable(Upstream::jsonPost(endpoint("/api/pull"), {{"name", model}, {"stream", true}}, 60s));
}

Upstream::Request LocalModelServer::deleteRequest(const QString &model)
{
    Upstream::Request request = Upstream::jsonPost(endpoint("/api/delete"), {{"name", model}}, 60s);
    request.method = "DELETE";
    return repeatable(std::move(request));
}

QCoro::Task<Upstream::Reply> LocalModelServer::embed(const QString &text)
{
    const QJsonObject body{{"model", embeddingModel}, {"input", Text::firstCharacters(text, 2048)}};
    return Upstream::send(repeatable(Upstream::jsonPost(endpoint("/api/embed"), body, 15s)));
}

QCoro::Task<Upstream::Reply> LocalModelServer::generate(const QString &model, const QString &prompt, Format format,
                                                        std::stop_token stop)
{
    QJsonObject body{
        {"model", model},
        {"prompt", prompt},
        {"stream", false},
        {"options", QJsonObject{{"temperature", 0.1}, {"num_predict", 512}}},
    };
    if (format == Format::json) {
        body.insert("format", "json");
    }
    return Upstream::send(repeatable(Upstream::jsonPost(endpoint("/api/generate"), body, 30s)), std::move(stop));
}

std::optional<QString> LocalModelServer::generatedText(const Upstream::Reply &reply)
{
    return !reply.failure && reply.status == 200 ? Json::text(Json::parse(reply.body)["response"]) : std::nullopt;
}
