#include "core/Json.h"
#include "gateway/AccessGuard.h"
#include "gateway/Handlers.h"
#include "routing/TelegramBridge.h"

QCoro::Task<HTTPResponse> handleGetLevel(ClientRequest request)
{
    const AccessLevel level = request.appState ? request.appState->requestSettings().accessLevel : AccessLevel::off;
    co_return HTTPResponse::json({{"level", rawValue(level)}});
}

QCoro::Task<HTTPResponse> handleSetLevel(ClientRequest request)
{
    const std::optional<AccessLevel> requested = accessLevelFrom(Json::integer(request.field(u"level")).value_or(-1));
    if (!requested) {
        co_return HTTPResponse::badRequest("Missing or invalid 'level' (0-5)");
    }
    // Compared and set in one step, so that a client can never undo what the user has just lowered.
    const auto [previous, notice] = co_await withState(request.appState, [&](AppState &state) {
        const AccessLevel current = state.accessLevel();
        if (*requested > current) {
            return std::pair{current, QString()};
        }
        state.setAccessLevel(*requested);
        return std::pair{current, state.accessLevelNotice()};
    });
    if (*requested > previous) {
        co_return co_await refuseForLevel(*requested, previous, request);
    }
    recordGrant(request, AccessLevel::chatOnly, "Level → " + numberAndName(*requested));
    TelegramBridge::shared().notify("Access level changed to " + numberAndName(*requested));
    QJsonObject answer{{"status", "ok"}, {"level", rawValue(*requested)}, {"name", shortName(*requested)}};
    // Only then: a client that lowers the level must know that a restart undoes it.
    if (!notice.isEmpty()) {
        answer.insert("warning", notice);
    }
    co_return HTTPResponse::json(answer);
}
