#pragma once

#include "http/ClientRequest.h"

/// One chat request on its way upstream, with what both the streamed and the whole answer need of it.
class PreparedChat
{
public:
    /// Adds the default model, the system prompt and the memory to the request's JSON body, and logs the user's
    /// message.
    static QCoro::Task<PreparedChat> prepare(ClientRequest request, bool stream);

    /// Adds the answer to the conversation log.
    void logAnswer(const QString &answer) const;
    /// Passes a completed exchange on to Telegram and the memory, once the answer is on its way to the client.
    void handOff(const QString &answer) const;

    QJsonObject body;
    QString model;
    /// Nothing for the local model server.
    std::optional<CloudProvider> provider;
    APIKeys keys;

private:
    void log(const QString &role, const QString &content) const;

    QString m_clientIP;
    AppState *m_appState = nullptr;
    std::optional<QString> m_userText;
};
