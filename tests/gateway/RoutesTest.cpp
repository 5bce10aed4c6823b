#include "core/AppConfig.h"
#include "gateway/SlidingWindow.h"
#include "tests/support/GatewayFixture.h"

using RoutesTest = GatewayFixture;

namespace {

struct GuardedRoute {
    QByteArray method;
    QByteArray path;
    int level;
};

const GuardedRoute guardedRoutes[] = {
    {"POST", "/v1/chat/completions", 1},
    {"GET", "/v1/models", 1},
    {"GET", "/v1/sessions", 1},
    {"GET", "/v1/messages", 1},
    {"GET", "/v1/capabilities", 1},
    {"POST", "/v1/audio/speech", 1},
    {"POST", "/v1/audio/transcriptions", 1},
    {"POST", "/v1/search", 1},
    {"POST", "/v1/fetch", 1},
    {"POST", "/v1/images/generations", 1},
    {"POST", "/v1/memory/search", 1},
    {"POST", "/v1/memory/add", 1},
    {"DELETE", "/v1/memory", 1},
    {"GET", "/v1/memory/stats", 1},
    {"POST", "/v1/memory/repair", 1},
    {"GET", "/fs/read", 2},
    {"GET", "/fs/list", 2},
    {"GET", "/system/info", 2},
    {"POST", "/fs/write", 3},
    {"POST", "/fs/mkdir", 3},
    {"POST", "/exec", 4},
    {"POST", "/exec/shell", 5},
};

} // namespace

TEST_F(RoutesTest, OpenEndpointsAnswerStrangersWhileOffAndLeaveNoTrace)
{
    state.setAccessLevel(AccessLevel::off);
    EXPECT_EQ(stranger.get("/").body, R"({"service":"vyr-base","status":"ok","version":"2.0.0"})");
    EXPECT_EQ(stranger.get("/health?x=1").body, stranger.get("/").body);
    EXPECT_EQ(stranger.get("/level").body, R"({"level":0})");
    EXPECT_THAT(stranger.get("/chat").head, Holds("Content-Type: text/html; charset=utf-8\r\n"));
    EXPECT_EQ(stranger.send("OPTIONS", "/anything").head,
              "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n"
              "Access-Control-Allow-Methods: GET, POST, DELETE, OPTIONS\r\n"
              "Access-Control-Allow-Headers: Content-Type, Authorization\r\nAccess-Control-Max-Age: 86400\r\n"
              "Content-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(state.totalRequests(), 0);
    EXPECT_EQ(state.connectedClients(), 0);
}

TEST_F(RoutesTest, EveryGuardedRouteAtEveryLevelWithEveryToken)
{
    const Client impostor{client.port, AppConfig::generateToken()};
    qint64 decisions = 0;
    for (const AccessLevel level : allAccessLevels) {
        state.setAccessLevel(level);
        for (const GuardedRoute &route : guardedRoutes) {
            const QString request = route.method + ' ' + route.path;
            SCOPED_TRACE(request.toStdString() + " at level " + std::to_string(rawValue(level)));
            const auto expect = [&](const Client &sender, int refusal, const QString &error, const QString &detail) {
                const Answer answer = sender.send(route.method, route.path + "?q=1");
                if (refusal != 0) {
                    EXPECT_EQ(answer.status, refusal);
                    EXPECT_EQ(answer.error(), error);
                } else {
                    EXPECT_THAT(answer.status, testing::AnyOf(200, 400));
                }
                EXPECT_EQ(logLines("[Audit]").last(),
                          (refusal ? "[Audit] 🚫 " : "[Audit] ✅ ") + request + " from 127.0.0.1 — " + detail);
                ++decisions;
                ASSERT_TRUE(waitUntil([&] { return state.totalRequests() == decisions; }));
                EXPECT_EQ(state.auditLog().first().granted, refusal == 0);
                EXPECT_EQ(state.auditLog().first().detail, detail);
            };

            expect(stranger, 401, "Unauthorized", "Auth failed");
            expect(impostor, 401, "Unauthorized", "Auth failed");
            const QString required = numberAndName(*accessLevelFrom(route.level));
            if (level == AccessLevel::off) {
                expect(client, 403, "Gateway is OFF", "Gateway OFF");
            } else if (rawValue(level) < route.level) {
                expect(client, 403, "Access level " + required + " required",
                       "Requires level " + required + ", current: " + QString::number(rawValue(level)));
            } else {
                expect(client, 0, "", "OK");
            }
        }
    }
}

TEST_F(RoutesTest, TheKillSwitchAndTheTokenAlsoStandBeforeStreamsAndLevelControl)
{
    state.setAccessLevel(AccessLevel::off);
    for (const char *path : {chatPath, "/control/level"}) {
        EXPECT_EQ(stranger.post(path, "{'stream':true,'level':0}").status, 401);
        EXPECT_EQ(client.post(path, "{'stream':true,'level':0}").error(), "Gateway is OFF");
    }
    EXPECT_TRUE(ollama.received(chatPath).isEmpty());
}

TEST_F(RoutesTest, AnythingElseIsNotFoundWithoutAnAuditEntry)
{
    for (const auto &[method, path] : {std::pair{"GET", chatPath},
                                       {"POST", "/health"},
                                       {"GET", "/v1/models/"},
                                       {"get", "/v1/models"},
                                       {"GET", "/v1/%6Dodels"}}) {
        EXPECT_EQ(client.send(method, path).body, R"({"error":"Not found"})") << method << ' ' << path;
    }
    EXPECT_EQ(state.totalRequests(), 0);
    EXPECT_EQ(stranger.get("/nowhere").status, 401);
}

TEST_F(RoutesTest, ReadsTheTokenFromTheAuthorizationHeader)
{
    const QByteArray token = client.token.toUtf8();
    const std::pair<QByteArray, int> cases[] = {
        {"AUTHORIZATION: Bearer " + token, 200},
        {"authorization: " + token, 200},
        {"Authorization: Bearer  " + token, 401},
        {"Authorization: bearer " + token, 401},
        {"Authorization: Bearer " + token.chopped(1), 401},
        {"Authorization: Bearer " + token + 'x', 401},
        {"Authorization:", 401},
    };
    for (const auto &[header, status] : cases) {
        EXPECT_EQ(stranger.send("GET", "/v1/sessions", {}, header + "\r\n").status, status) << header.toStdString();
    }
}

TEST_F(RoutesTest, ANewTokenReplacesTheOldAtOnceEvenIfItCannotBeStored)
{
    secrets().isWritable = false;
    EXPECT_FALSE(QCoro::waitFor(state.replaceServerToken(AppConfig::generateToken())));
    EXPECT_EQ(client.get("/v1/sessions").status, 401);
    const Client renewed{client.port, state.serverToken()};
    EXPECT_EQ(renewed.get("/v1/sessions").status, 200);
    EXPECT_EQ(renewed.get("/v1/sessions").status, 200);
}

TEST_F(RoutesTest, ANewTokenIsShownOnlyOnceItIsStoredButTheOldIsRefusedAtOnce)
{
    const QString old = state.serverToken();
    secrets().hangs = true;
    QCoro::Task<bool> replacing = state.replaceServerToken("renewed");
    EXPECT_EQ(client.get("/v1/sessions").status, 401);
    EXPECT_EQ(state.serverToken(), old);

    secrets().hangs = false;
    EXPECT_TRUE(QCoro::waitFor(std::move(replacing)));
    EXPECT_EQ(state.serverToken(), "renewed");
    EXPECT_EQ(secrets().items.value("server.token"), "renewed");
}

TEST_F(RoutesTest, RequestsDoNotWaitForTheUiThreadAndReachItAsOneBatch)
{
    // Never turns the event loop, so the UI thread is as good as hung.
    const auto statusOf = [](const Client &sender, const QByteArray &method, const QByteArray &path) {
        QTcpSocket socket;
        socket.connectToHost(sender.host, sender.port);
        socket.write(sender.compose(method, path));
        return socket.waitForReadyRead() ? socket.readAll().mid(9, 3).toInt() : 0;
    };
    int batches = 0;
    const QObject context;
    QObject::connect(&state, &AppState::auditLogChanged, &context, [&] { ++batches; });

    ASSERT_EQ(statusOf(client, "GET", "/v1/capabilities"), 200);
    ASSERT_EQ(statusOf(stranger, "GET", "/level"), 200);
    for (int i = 1; i <= 600; ++i) {
        ASSERT_EQ(statusOf(stranger, "GET", '/' + QByteArray::number(i)), 401);
    }
    state.killSwitch();
    ASSERT_EQ(statusOf(client, "GET", "/v1/capabilities"), 403);

    ASSERT_TRUE(waitUntil([&] { return batches == 1; }));
    EXPECT_EQ(state.totalRequests(), 602);
    EXPECT_EQ(state.blockedRequests(), 601);
    EXPECT_EQ(state.connectedClients(), 1);
    ASSERT_EQ(state.auditLog().size(), 500);
    EXPECT_EQ(state.auditLog().first().detail, "Gateway OFF");
    EXPECT_EQ(state.auditLog().at(1).path, "/600");
    EXPECT_EQ(state.auditLog().last().path, "/102");
}

TEST_F(RoutesTest, LimitsAuthenticatedRequestsByThePreference)
{
    AppConfig::defaults().set("vyrRateLimit", 2);
    stranger.get("/v1/sessions");
    EXPECT_EQ(client.get("/v1/sessions").status, 200);
    EXPECT_EQ(client.get("/v1/sessions").status, 200);
    EXPECT_EQ(client.get("/v1/sessions").body, R"({"error":"Rate limited"})");
    EXPECT_EQ(state.auditLog().first().detail, "Rate limited");

    // The refused request counted too.
    AppConfig::defaults().set("vyrRateLimit", 3);
    EXPECT_EQ(client.get("/v1/sessions").status, 429);
    AppConfig::defaults().remove("vyrRateLimit");
    EXPECT_EQ(client.get("/v1/sessions").status, 200);
}

TEST(SlidingWindow, ForgetsEventsAfterSixtySeconds)
{
    SlidingWindow window;
    const auto start = SlidingWindow::Clock::now();
    EXPECT_EQ(window.record("a", start), 1);
    EXPECT_EQ(window.record("b", start), 1);
    EXPECT_EQ(window.record("a", start + 59s), 2);
    EXPECT_EQ(window.count("b", start + 60s), 0);
    EXPECT_EQ(window.record("a", start + 60s), 2);
    EXPECT_EQ(window.record("a", start + 120s), 1);
}

TEST(SlidingWindow, HoldsABoundedNumberOfAddressesAndForgetsTheQuiet)
{
    SlidingWindow window(3);
    const auto start = SlidingWindow::Clock::now();
    window.record("a", start);
    window.record("b", start);
    window.record("c", start);
    window.record("a", start + 1s);
    window.record("d", start + 2s);
    EXPECT_EQ(window.size(), 3);
    EXPECT_EQ(window.count("b", start + 2s), 0);
    EXPECT_EQ(window.count("a", start + 2s), 2);

    window.record("e", start + 62s);
    EXPECT_EQ(window.size(), 1);
}

TEST_F(RoutesTest, AClientMayLowerTheLevelButNeverRaiseIt)
{
    enableTelegram();
    state.setAccessLevel(AccessLevel::writeFiles);
    for (const char *body :
         {"{'level':6}", "{'level':-1}", "{'level':'2'}", "{'level':2.5}", "{'level':true}", "[2]", ""}) {
        EXPECT_EQ(client.post("/control/level", body).error(), "Missing or invalid 'level' (0-5)") << body;
    }
    EXPECT_EQ(state.totalRequests(), 0);

    EXPECT_EQ(client.post("/control/level", "{'level':5}").error(), "Access level 5 (FULL) required");
    EXPECT_EQ(state.auditLog().first().detail, "Requires level 5 (FULL), current: 3");
    EXPECT_EQ(state.accessLevel(), AccessLevel::writeFiles);

    EXPECT_EQ(client.post("/control/level", "{'level':1}").body, R"({"level":1,"name":"CHAT","status":"ok"})");
    EXPECT_EQ(logLines("[Audit]").last(), "[Audit] ✅ POST /control/level from 127.0.0.1 — Level → 1 (CHAT)");
    EXPECT_EQ(AppConfig::defaults().integer("vyrAccessLevel"), 1);
    EXPECT_EQ(web.waitFor(sendMessagePath).json()["text"], "🔔 *VYR Base:* Access level changed to 1 (CHAT)");
}

TEST_F(RoutesTest, PublishesItsCapabilities)
{
    const QJsonValue answer = client.get("/v1/capabilities").json();
    EXPECT_EQ(answer["version"], "2.0.0");
    EXPECT_EQ(
        answer["features"].toObject().keys().join(u' '),
        "chat exec file_read file_write image_generation memory streaming stt tool_calling tts vision web_fetch web_search");
    EXPECT_EQ(answer["built_in_tools"][0]["function"]["name"], "web_search");
    EXPECT_EQ(answer["built_in_tools"][1], json(R"({'type':'function','function':{'name':'web_fetch',
        'description':'Fetch and read the text content of a web page URL.','parameters':{'type':'object',
        'properties':{'url':{'type':'string','description':'The URL to fetch'}},'required':['url']}}})"));
    EXPECT_EQ(answer["built_in_tools"][2]["function"]["parameters"]["properties"]["size"]["enum"],
              json("['1024x1024','1792x1024','1024x1792']"));
}

TEST_F(RoutesTest, ListsSessionsAndTheNewestHundredMessages)
{
    EXPECT_EQ(client.get("/v1/messages").body, R"({"messages":[]})");
    const QUuid id("0a1b2c3d-0000-4000-8000-00000000000f");
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1770300189);
    state.setSessions({{id, date, date, 2, "m", "t"}});
    for (int i = 1; i <= 250; ++i) {
        state.addMessage({id, "user", QString::number(i), "m", date, "10.0.0.9"});
    }

    EXPECT_EQ(client.get("/v1/sessions").json(), json(R"({'sessions':[{'id':'0A1B2C3D-0000-4000-8000-00000000000F',
        'title':'t','model':'m','messageCount':2,'startedAt':'2026-02-05T14:03:09Z'}]})"));
    const QJsonArray messages = client.get("/v1/messages").json()["messages"].toArray();
    ASSERT_EQ(messages.size(), 100);
    EXPECT_EQ(messages.first(), json(R"({'id':'0A1B2C3D-0000-4000-8000-00000000000F','role':'user','content':'151',
        'model':'m','timestamp':'2026-02-05T14:03:09Z'})"));
}

TEST_F(RoutesTest, ListsLocalModelsThenThoseOfProvidersWithAKey)
{
    state.setCloudAPIKeys({{"ANTHROPIC_API_KEY", ""}, {"OPENAI_API_KEY", "o"}, {"GOOGLE_API_KEY", "g"}});
    ollama.on("/api/tags", 200, jsonText("{'models':[{'name':'b'},{'name':7},{'name':'a'}]}"));
    QStringList listed;
    for (const QJsonObject &model : Json::objectsOrEmpty(client.get("/v1/models").json()["data"])) {
        EXPECT_EQ(model["object"], "model");
        listed << model["id"].toString() + '@' + model["owned_by"].toString();
    }
    EXPECT_THAT(listed, testing::ElementsAre("b@local", "a@local", "gpt-4o@openai", "gpt-4o-mini@openai",
                                             "gemini-2.0-flash@google", "gemini-2.5-pro-preview-06-05@google"));

    ollama.on("/api/tags", 502, "<html>");
    EXPECT_EQ(client.get("/v1/models").body, R"({"data":[],"object":"list"})");
    ollama.on("/api/tags", &FakeExchange::drop);
    EXPECT_THAT(client.get("/v1/models").error(), BeginsWith("Ollama unreachable: "));
}
