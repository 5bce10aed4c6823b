#include "core/Json.h"
#include "gateway/Handlers.h"
#include "routing/ImageGenerator.h"
#include "routing/STTEngine.h"
#include "routing/TTSEngine.h"
#include "routing/WebSearchEngine.h"

namespace {

QCoro::Task<HTTPResponse> relay(Upstream::Request request, QString failurePrefix)
{
    if (!request.url.isValid()) {
        co_return HTTPResponse::serverError("Bad URL");
    }
    const Upstream::Reply reply = co_await Upstream::send(request);
    co_return reply.failure ? HTTPResponse::serverError(failurePrefix + *reply.failure)
                            : HTTPResponse::rawJson(reply.status, reply.body);
}

} // namespace

QCoro::Task<HTTPResponse> handleWebSearch(ClientRequest request)
{
    const std::optional<QString> query = Json::text(request.field(u"query"));
    if (!query) {
        co_return HTTPResponse::badRequest("Missing 'query'");
    }
    const qint64 maxResults = request.field(u"max_results").toInteger(WebSearchEngine::defaultMaxResults);
    const QString results = co_await WebSearchEngine::search(*query, maxResults);
    co_return HTTPResponse::json({{"results", results}});
}

QCoro::Task<HTTPResponse> handleWebFetch(ClientRequest request)
{
    const std::optional<QString> url = Json::text(request.field(u"url"));
    if (!url) {
        co_return HTTPResponse::badRequest("Missing 'url'");
    }
    const qint64 maxChars = request.field(u"max_chars").toInteger(WebSearchEngine::defaultMaxChars);
    const QString content = co_await WebSearchEngine::fetchPage(*url, maxChars);
    co_return HTTPResponse::json({{"content", content}, {"url", *url}});
}

QCoro::Task<HTTPResponse> handleTTS(ClientRequest request)
{
    const std::optional<QString> input = Json::text(request.field(u"input"));
    if (!input) {
        co_return HTTPResponse::badRequest("Missing 'input'");
    }
    const APIKeys &keys = request.settings.keys;
    const std::optional<QByteArray> audio = co_await TTSEngine::synthesize(*input, Json::text(request.field(u"voice")),
                                                                           Json::text(request.field(u"model")), keys);
    co_return audio ? HTTPResponse::content(TTSEngine::audioType, *audio)
                    : HTTPResponse::serverError("TTS failed — configure an ElevenLabs or OpenAI API key");
}

QCoro::Task<HTTPResponse> handleSTT(ClientRequest request)
{
    if (request.http.body.isEmpty()) {
        co_return HTTPResponse::badRequest("Missing audio data");
    }
    const APIKeys &keys = request.settings.keys;
    const QString contentType = request.http.headers.value("content-type");

    if (!contentType.contains(u"multipart/form-data")) {
        const auto text = co_await STTEngine::transcribe(request.http.body, STTEngine::filenameFor(contentType), keys);
        co_return text ? HTTPResponse::json({{"text", *text}})
                       : HTTPResponse::serverError("STT failed — configure an OpenAI API key");
    }
    // The value goes into a request that carries our key, where a line break would add headers of the client's.
    if (contentType.contains(u'\r') || contentType.contains(u'\n')) {
        co_return HTTPResponse::badRequest("Invalid Content-Type");
    }
    const QString key = keys.value(keyName(CloudProvider::openai));
    if (key.isEmpty()) {
        co_return HTTPResponse::serverError("STT requires an OpenAI API key");
    }
    co_return co_await relay(STTEngine::uploadRequest(request.http.body, contentType.toUtf8(), key), "STT error: ");
}

QCoro::Task<HTTPResponse> handleImageGeneration(ClientRequest request)
{
    const std::optional<QString> prompt = Json::text(request.field(u"prompt"));
    if (!prompt) {
        co_return HTTPResponse::badRequest("Missing 'prompt'");
    }
    const APIKeys &keys = request.settings.keys;
    const QString key = keys.value(keyName(CloudProvider::openai));
    if (key.isEmpty()) {
        co_return HTTPResponse::serverError("Image generation requires an OpenAI API key");
    }
    ImageGenerator::Order order{*prompt};
    order.size = request.field(u"size").toString(order.size);
    order.model = request.field(u"model").toString(order.model);
    order.quality = request.field(u"quality").toString(order.quality);
    order.count = request.field(u"n").toInteger(order.count);
    co_return co_await relay(ImageGenerator::request(order, key), "Image generation error: ");
}
