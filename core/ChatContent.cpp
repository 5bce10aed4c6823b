#include "core/ChatContent.h"

#include <ranges>

std::optional<QString> extractTextContent(const QJsonValue &content)
{
    const std::optional<Json::Objects> parts = Json::objects(content);
    if (!parts) {
        return Json::text(content);
    }
    QStringList pieces;
    for (const QJsonObject &part : *parts) {
        if (part["type"] == "text" && part["text"].isString()) {
            pieces.append(part["text"].toString());
        } else if (part["type"] == "image_url") {
            pieces.append("[image]");
        }
    }
    return pieces.join(u' ');
}

QJsonValue lastUserContent(const Json::Objects &messages)
{
    const auto backwards = std::views::reverse(messages);
    const auto found =
        std::ranges::find_if(backwards, [](const QJsonObject &message) { return message["role"] == "user"; });
    return found == backwards.end() ? QJsonValue(QJsonValue::Undefined) : found->value("content");
}
