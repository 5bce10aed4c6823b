#include "core/Records.h"

#include "core/Json.h"
#include "core/Text.h"

namespace {

std::optional<QUuid> readUuid(const QJsonValue &value)
{
    const QString text = value.toString();
    const QUuid id = QUuid::fromString(text);
    return Text::uuid(id) == text.toUpper() ? std::optional(id) : std::nullopt;
}

template<typename Enum, size_t count>
std::optional<Enum> withRawValue(const std::array<Enum, count> &cases, QStringView wanted)
{
    const auto *const found =
        std::ranges::find_if(cases, [&](Enum candidate) { return rawValue(candidate) == wanted; });
    return found == cases.end() ? std::nullopt : std::optional(*found);
}

} // namespace

QByteArray ConversationMessage::toJson() const
{
    QList<std::pair<QByteArray, QByteArray>> members{
        {"id", Json::compact(Text::uuid(id))},
        {"role", Json::compact(role)},
        {"content", Json::compact(content)},
        {"model", Json::compact(model)},
        {"timestamp", Json::compact(Text::isoDate(timestamp))},
    };
    if (clientIP) {
        members.append({"clientIP", Json::compact(*clientIP)});
    }
    return Json::orderedObject(members);
}

std::optional<ConversationMessage> ConversationMessage::fromJson(const QJsonObject &json)
{
    const auto id = readUuid(json["id"]);
    const auto role = Json::text(json["role"]);
    const auto content = Json::text(json["content"]);
    const auto model = Json::text(json["model"]);
    const auto timestamp = Text::parseIsoDate(json["timestamp"].toString());
    const QJsonValue clientIP = json["clientIP"];
    if (!id || !role || !content || !model || !timestamp
        || !(clientIP.isString() || clientIP.isNull() || clientIP.isUndefined())) {
        return std::nullopt;
    }
    return ConversationMessage{*id, *role, *content, *model, *timestamp, Json::text(clientIP)};
}

QByteArray ConversationSession::toJson() const
{
    return Json::orderedObject({
        {"id", Json::compact(Text::uuid(id))},
        {"startedAt", Json::compact(Text::isoDate(startedAt))},
        {"lastActivity", Json::compact(Text::isoDate(lastActivity))},
        {"messageCount", QByteArray::number(messageCount)},
        {"model", Json::compact(model)},
        {"title", Json::compact(title)},
    });
}

std::optional<ConversationSession> ConversationSession::fromJson(const QJsonObject &json)
{
    const auto id = readUuid(json["id"]);
    const auto startedAt = Text::parseIsoDate(json["startedAt"].toString());
    const auto lastActivity = Text::parseIsoDate(json["lastActivity"].toString());
    const auto messageCount = Json::integer(json["messageCount"]);
    const auto model = Json::text(json["model"]);
    const auto title = Json::text(json["title"]);
    if (!id || !startedAt || !lastActivity || !messageCount || !model || !title) {
        return std::nullopt;
    }
    return ConversationSession{*id, *startedAt, *lastActivity, *messageCount, *model, *title};
}

QString rawValue(CloudProvider provider)
{
    static constexpr std::array names{"Anthropic (Claude)", "OpenAI (GPT)", "Google (Gemini)"};
    return names.at(static_cast<size_t>(provider));
}

QString keyName(CloudProvider provider)
{
    static constexpr std::array names{"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "GOOGLE_API_KEY"};
    return names.at(static_cast<size_t>(provider));
}

std::optional<CloudProvider> cloudProviderFrom(QStringView rawValue)
{
    return withRawValue(allCloudProviders, rawValue);
}

QString rawValue(DashboardTab tab)
{
    static constexpr std::array titles{"Home", "Models", "Sessions", "Security", "Settings"};
    return titles.at(static_cast<size_t>(tab));
}

std::optional<DashboardTab> dashboardTabFrom(QStringView rawValue)
{
    return withRawValue(allDashboardTabs, rawValue);
}
