#include "core/AppConfig.h"

#include "core/AccessLevel.h"
#include "platform/Paths.h"

#include <QRandomGenerator>

#include <array>

namespace {

/// A level out of range would read as another one than the level that was kept.
bool isSoundKeptValue(const QString &key, const QVariant &value)
{
    bool isNumber = false;
    const qint64 level = value.toLongLong(&isNumber);
    return key != PreferenceKey::accessLevel || (isNumber && accessLevelFrom(level));
}

} // namespace

Preferences &AppConfig::defaults()
{
    static Preferences preferences(Paths::preferencesFile(), {PreferenceKey::accessLevel, PreferenceKey::pairedDevices},
                                   isSoundKeptValue);
    return preferences;
}

QStringList AppConfig::sandboxPaths()
{
    return defaults()
        .textList(PreferenceKey::sandboxPaths)
        .value_or(QStringList{"~/Desktop", "~/Documents", "~/Downloads"});
}

quint16 AppConfig::serverPort()
{
    const qint64 port = defaults().integer(PreferenceKey::serverPort);
    return port > 0 && port <= 65535 ? quint16(port) : 4200;
}

qint64 AppConfig::rateLimit()
{
    const qint64 limit = defaults().integer(PreferenceKey::rateLimit);
    return limit == 0 ? 60 : limit;
}

QString AppConfig::baseURL(WebService service)
{
    static constexpr std::array<std::pair<const char *, const char *>, 6> settings{{
        {"vyrAnthropicBaseURL", "https://api.anthropic.com"},
        {"vyrOpenAIBaseURL", "https://api.openai.com"},
        {"vyrGeminiBaseURL", "https://generativelanguage.googleapis.com"},
        {"vyrElevenLabsBaseURL", "https://api.elevenlabs.io"},
        {"vyrSearchBaseURL", "https://html.duckduckgo.com"},
        {"vyrTelegramBaseURL", "https://api.telegram.org"},
    }};
    const auto &[key, fallback] = settings.at(static_cast<size_t>(service));
    const QString address = defaults().text(key);
    if (address.isEmpty()) {
        return fallback;
    }
    return address.endsWith(u'/') ? address.chopped(1) : address;
}

QString AppConfig::generateToken()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->generate(words.begin(), words.end());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof words);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
