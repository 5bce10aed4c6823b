#include "tests/support/GatewayFixture.h"

#include "core/AppConfig.h"
#include "gateway/GatewayServer.h"
#include "http/LocalModelServer.h"

UpstreamFixture::UpstreamFixture()
{
    // What a request has recorded is then in the state by the time its answer is read.
    state.setBatchInterval(0ms);
    LocalModelServer::setBaseURL(ollama.url());
    for (const char *service : {"Anthropic", "OpenAI", "Gemini", "ElevenLabs", "Search", "Telegram"}) {
        AppConfig::defaults().set(QString("vyr%1BaseURL").arg(service), web.remoteURL());
    }
}

void UpstreamFixture::enableTelegram()
{
    web.on(sendMessagePath, 200, R"({"ok":true})");
    web.hold(getUpdatesPath);
    TelegramConfig::setStored({"123:SECRET", "-42", true});
}

GatewayFixture::GatewayFixture()
    : client{freePort(), state.serverToken()}
    , stranger{client.port}
{
    ollama.hold("/api/embed");
    AppConfig::defaults().set(PreferenceKey::rateLimit, 100'000);
    state.setServerPort(client.port);
    state.setAccessLevel(AccessLevel::fullAccess);
}

void GatewayFixture::SetUp()
{
    startGateway();
    ASSERT_TRUE(state.serverRunning());
}

void GatewayFixture::startGateway()
{
    onServices([this] { return GatewayServer::shared().start(&state); });
}

void GatewayFixture::stopGateway()
{
    onServices([] { return GatewayServer::shared().stop(); });
}

QStringList GatewayFixture::conversation() const
{
    // Once round both threads, after which all that a finished request queued has arrived.
    onServices([] { });
    QStringList lines;
    for (const ConversationMessage &message : state.recentMessages()) {
        lines.append(message.role + ": " + message.content);
    }
    return lines;
}
