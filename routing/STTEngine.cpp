#include "routing/STTEngine.h"

#include "core/AppConfig.h"
#include "core/Json.h"
#include "core/Text.h"

using namespace std::chrono_literals;

namespace {

QCoro::Task<std::optional<QString>> openAIWhisper(QByteArray audioData, QString filename, QString apiKey)
{
    const QByteArray boundary = "VYRBase-" + Text::uuid().toLatin1();
    const QByteArray field = "--" + boundary + "\r\nContent-Disposition: form-data; name=";
    const QByteArray form = field + R"("file"; filename=")" + filename.toUtf8() + "\"\r\n" //
                          + "Content-Type: audio/mpeg\r\n\r\n" + audioData + "\r\n" //
                          + field + "\"model\"\r\n\r\nwhisper-1\r\n" //
                          + field + "\"response_format\"\r\n\r\njson\r\n" //
                          + "--" + boundary + "--\r\n";
    const std::optional<QByteArray> body = co_await Upstream::bodyOrLog(
        STTEngine::uploadRequest(form, "multipart/form-data; boundary=" + boundary, apiKey), "[STT] Whisper error: ");
    co_return Json::text(Json::parse(body.value_or(QByteArray()))["text"]);
}

} // namespace

QCoro::Task<std::optional<QString>> STTEngine::transcribe(QByteArray audioData, QString filename, APIKeys keys)
{
    const QString key = keys.value(keyName(CloudProvider::openai));
    if (key.isEmpty()) {
        co_return std::nullopt;
    }
    co_return co_await openAIWhisper(audioData, filename, key);
}

QString STTEngine::filenameFor(const QString &contentType)
{
    static const QHash<QString, QString> extensions{
        {"audio/wav", "wav"},   {"audio/wave", "wav"},    {"audio/x-wav", "wav"}, {"audio/vnd.wave", "wav"},
        {"audio/mp4", "m4a"},   {"audio/m4a", "m4a"},     {"audio/x-m4a", "m4a"}, {"audio/ogg", "ogg"},
        {"audio/flac", "flac"}, {"audio/x-flac", "flac"}, {"audio/webm", "webm"},
    };
    return "audio." + extensions.value(contentType.section(u';', 0, 0).trimmed().toLower(), "mp3");
}

Upstream::Request STTEngine::uploadRequest(const QByteArray &form, const QByteArray &contentType, const QString &apiKey)
{
    const QUrl url = Upstream::address(AppConfig::baseURL(WebService::openai) + "/v1/audio/transcriptions");
    return {"POST", url, Upstream::bearer(apiKey) + Upstream::Headers{{"Content-Type", contentType}}, form, 60s};
}
