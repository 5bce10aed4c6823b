#include "routing/ToolProcessor.h"

#include "routing/ChatFormats.h"
#include "routing/ImageGenerator.h"
#include "routing/WebSearchEngine.h"

namespace {

struct Tool {
    QString name;
    QString description;
    QJsonObject parameters;
    QString requiredParameter;
    QCoro::Task<QString> (*run)(const QJsonObject &arguments);
};

QJsonObject textParameter(const QString &description, const QJsonArray &choices = {})
{
    QJsonObject parameter{{"type", "string"}, {"description", description}};
    if (!choices.isEmpty()) {
        parameter.insert("enum", choices);
    }
    return parameter;
}

const QList<Tool> &tools()
{
    static const QList<Tool> all{
        {"web_search",
         "Search the web for current information. Use this when you need up-to-date information, news, or facts you "
         "don't know.",
         {{"query", textParameter("The search query")}},
         "query",
         [](const QJsonObject &arguments) {
             return WebSearchEngine::search(arguments["query"].toString(), WebSearchEngine::defaultMaxResults);
         }},
        {"web_fetch",
         "Fetch and read the text content of a web page URL.",
         {{"url", textParameter("The URL to fetch")}},
         "url",
         [](const QJsonObject &arguments) {
             return WebSearchEngine::fetchPage(arguments["url"].toString(), WebSearchEngine::defaultMaxChars);
         }},
        {"generate_image",
         "Generate an image using DALL-E. Returns a URL to the generated image.",
         {{"prompt", textParameter("A detailed description of the image to generate")},
          {"size", textParameter("Image size", {"1024x1024", "1792x1024", "1024x1792"})}},
         "prompt",
         [](const QJsonObject &arguments) {
             return ImageGenerator::generate(arguments["prompt"].toString(),
                                             arguments["size"].toString(ImageGenerator::defaultSize));
         }},
    };
    return all;
}

const Tool *toolCalledBy(const QJsonObject &toolCall)
{
    const auto found = std::ranges::find(tools(), toolCall["function"]["name"].toString(), &Tool::name);
    return found == tools().end() ? nullptr : &*found;
}

} // namespace

QJsonArray ToolProcessor::toolDefinitions()
{
    QJsonArray definitions;
    for (const Tool &tool : tools()) {
        const QJsonObject schema{
            {"type", "object"}, {"properties", tool.parameters}, {"required", QJsonArray{tool.requiredParameter}}};
        const QJsonObject function{{"name", tool.name}, {"description", tool.description}, {"parameters", schema}};
        definitions.append(QJsonObject{{"type", "function"}, {"function", function}});
    }
    return definitions;
}

bool ToolProcessor::isBuiltInCall(const QJsonObject &toolCall)
{
    return toolCalledBy(toolCall) != nullptr;
}

bool ToolProcessor::hasBuiltInToolCalls(const QJsonObject &answer)
{
    return std::ranges::any_of(Json::objectsOrEmpty(firstChoice(answer).value("message")["tool_calls"]), isBuiltInCall);
}

QCoro::Task<Json::Objects> ToolProcessor::executeBuiltInTools(Json::Objects toolCalls)
{
    Json::Objects messages;
    for (const QJsonObject &call : std::as_const(toolCalls)) {
        const Tool *tool = toolCalledBy(call);
        if (tool && call["id"].isString()) {
            const QString result = co_await tool->run(toolArguments(call["function"]));
            messages.append({{"role", "tool"}, {"tool_call_id", call["id"]}, {"content", result}});
        }
    }
    co_return messages;
}
