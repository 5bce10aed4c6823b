#pragma once

#include "core/Json.h"

#include <QCoroTask>

/// The tools that the gateway runs itself when a model calls them: web_search, web_fetch and generate_image.
namespace ToolProcessor {

/// In the OpenAI function-tool shape, ready for the "tools" of a chat request.
[[nodiscard]] QJsonArray toolDefinitions();

[[nodiscard]] bool isBuiltInCall(const QJsonObject &toolCall);
/// Whether the first choice of a chat answer calls at least one of them.
[[nodiscard]] bool hasBuiltInToolCalls(const QJsonObject &answer);

/// Runs the calls one after another and gives a "tool" message for each; a failure is a message like any other.
QCoro::Task<Json::Objects> executeBuiltInTools(Json::Objects toolCalls);

} // namespace ToolProcessor
