#pragma once

#include "core/AppState.h"
#include "http/HTTPMessage.h"

#include <QCoroTask>

/// What a handler is given: the request, who sent it, and the state that the gateway was started with.
struct ClientRequest {
    HTTPRequest http;
    QString clientIP;
    /// Lives as long as the process. Read on the service thread, where a QPointer to it could not be read safely.
    AppState *appState = nullptr;
    /// The body, when it is a JSON object.
    std::optional<QJsonObject> json{};
    /// Filled in once the request is authenticated.
    RequestSettings settings{};

    /// A member of the body; undefined when there is none.
    [[nodiscard]] QJsonValue field(QStringView name) const
    {
        return json ? json->value(name) : QJsonValue(QJsonValue::Undefined);
    }
};

/// Runs on the service thread.
using Handler = QCoro::Task<HTTPResponse>(ClientRequest request);
