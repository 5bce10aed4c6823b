#include "core/AppConfig.h"
#include "core/GatewayToken.h"
#include "core/Json.h"
#include "core/Text.h"
#include "gateway/AccessGuard.h"
#include "gateway/GatewayServer.h"
#include "gateway/Handlers.h"
#include "gateway/PairedDeviceStore.h"
#include "routing/ChatPipeline.h"

#include <span>

namespace {

struct Route {
    QStringView method;
    QStringView path;
    Handler *handler;
    /// Without one, the handler makes its own decision or none is needed.
    std::optional<AccessLevel> requiredLevel{};
};

/// Answered without a token, also while the gateway is off.
constexpr auto openRoutes = std::to_array<Route>({
    {u"GET", u"/", handleHealth},
    {u"GET", u"/health", handleHealth},
    {u"GET", u"/chat", handleChatPage},
    {u"GET", u"/level", handleGetLevel},
    {u"POST", u"/pair", handlePair},
    {u"POST", u"/pair/verify", handlePairVerify},
});

constexpr auto authenticatedRoutes = std::to_array<Route>({
    {u"POST", u"/v1/chat/completions", proxyChatCompletion, AccessLevel::chatOnly},
    {u"GET", u"/v1/models", listModels, AccessLevel::chatOnly},
    {u"GET", u"/v1/sessions", listSessions, AccessLevel::chatOnly},
    {u"GET", u"/v1/messages", listMessages, AccessLevel::chatOnly},
    {u"GET", u"/fs/read", handleFileRead, AccessLevel::readFiles},
    {u"GET", u"/fs/list", handleFileList, AccessLevel::readFiles},
    {u"GET", u"/system/info", handleSystemInfo, AccessLevel::readFiles},
    {u"POST", u"/fs/write", handleFileWrite, AccessLevel::writeFiles},
    {u"POST", u"/fs/mkdir", handleMkdir, AccessLevel::writeFiles},
    {u"POST", u"/exec", handleExec, AccessLevel::execute},
    {u"POST", u"/exec/shell", handleExecShell, AccessLevel::fullAccess},
    {u"POST", u"/control/level", handleSetLevel},
    {u"POST", u"/v1/audio/speech", handleTTS, AccessLevel::chatOnly},
    {u"POST", u"/v1/audio/transcriptions", handleSTT, AccessLevel::chatOnly},
    {u"POST", u"/v1/search", handleWebSearch, AccessLevel::chatOnly},
    {u"POST", u"/v1/fetch", handleWebFetch, AccessLevel::chatOnly},
    {u"GET", u"/v1/capabilities", handleCapabilities, AccessLevel::chatOnly},
    {u"POST", u"/v1/images/generations", handleImageGeneration, AccessLevel::chatOnly},
    {u"POST", u"/v1/memory/search", handleMemorySearch, AccessLevel::chatOnly},
    {u"POST", u"/v1/memory/add", handleMemoryAdd, AccessLevel::chatOnly},
    {u"DELETE", u"/v1/memory", handleMemoryRemove, AccessLevel::chatOnly},
    {u"GET", u"/v1/memory/stats", handleMemoryStats, AccessLevel::chatOnly},
    {u"POST", u"/v1/memory/repair", handleMemoryRepair, AccessLevel::chatOnly},
});

const Route *findRoute(std::span<const Route> routes, const HTTPRequest &request)
{
    const auto found = std::ranges::find_if(
        routes, [&](const Route &route) { return route.path == request.path && route.method == request.method; });
    return found == routes.end() ? nullptr : &*found;
}

QCoro::Task<std::optional<QJsonObject>> parseBody(QByteArray body)
{
    // A body with images in it takes long enough to be felt by the other clients' streams.
    constexpr qsizetype largeBody = 256 * 1024;
    if (body.size() > largeBody) {
        co_return co_await Async::onPool([&] { return Json::parseObject(body); });
    }
    co_return body.isEmpty() ? std::nullopt : Json::parseObject(body);
}

} // namespace

QCoro::Task<std::optional<HTTPResponse>> GatewayServer::route(ClientRequest request, Connection &connection)
{
    Q_ASSERT(Async::runsOn(Async::serviceContext()));
    if (request.http.method == u"OPTIONS") {
        co_return HTTPResponse::cors();
    }
    if (const Route *open = findRoute(openRoutes, request.http)) {
        // No open endpoint takes more than a few short texts, and strangers get no large body parsed.
        if (request.http.body.size() <= Connection::maxHeadSize) {
            request.json = co_await parseBody(request.http.body);
        }
        co_return co_await open->handler(std::move(request));
    }

    if (!authenticate(request.http)) {
        recordRefusal(request, AccessLevel::chatOnly, "Auth failed");
        co_return HTTPResponse::error(401, "Unauthorized");
    }
    connection.markAuthenticated();
    if (isRateLimited(request.clientIP)) {
        recordRefusal(request, AccessLevel::chatOnly, "Rate limited");
        co_return HTTPResponse::rateLimited();
    }
    if (request.appState) {
        request.settings = request.appState->requestSettings();
        if (m_listener) {
            request.appState->postActiveClient(request.clientIP);
        }
    }
    const AccessLevel level = request.settings.accessLevel;
    if (level == AccessLevel::off) {
        recordRefusal(request, AccessLevel::chatOnly, "Gateway OFF");
        co_return HTTPResponse::forbidden("Gateway is OFF");
    }

    const Route *matched = findRoute(authenticatedRoutes, request.http);
    if (!matched) {
        co_return HTTPResponse::notFound();
    }
    request.json = co_await parseBody(request.http.body);
    if (matched->handler == proxyChatCompletion && request.field(u"stream").toBool()) {
        recordGrant(request, AccessLevel::chatOnly, "OK (streaming)");
        co_return co_await streamChatCompletion(std::move(request), connection);
    }
    if (!matched->requiredLevel) {
        co_return co_await matched->handler(std::move(request));
    }
    co_return co_await guardedRoute(*matched->requiredLevel, level, std::move(request), matched->handler);
}

bool GatewayServer::authenticate(const HTTPRequest &request)
{
    constexpr QStringView scheme = u"Bearer ";
    const QString header = request.headers.value(QStringLiteral("authorization"));
    const QString token = header.startsWith(scheme) ? header.sliced(scheme.size()) : header;
    return Text::matchesSecret(token, GatewayToken::shared().value()) || PairedDeviceStore::isAuthorized(token);
}

bool GatewayServer::isRateLimited(const QString &clientIP)
{
    return m_requestLog.record(clientIP) > AppConfig::rateLimit();
}
