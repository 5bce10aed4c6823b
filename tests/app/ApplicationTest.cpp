#include "app/AppDelegate.h"
#include "core/AppConfig.h"
#include "core/AppState.h"
#include "core/Json.h"
#include "platform/Files.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "platform/SecretServiceBackend.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/Testing.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>

namespace {

class ApplicationTest : public ProgramFixture
{
protected:
    void runClientScript(const QString &name)
    {
        Program script("node", {VYR_TESTS_FOLDER "/clients/" + name, "http://127.0.0.1:4200", client.token});
        EXPECT_EQ(script.waitForExit(), 0) << script.output().toStdString();
    }
};

QString lastUserText(const FakeExchange &exchange)
{
    return exchange.json().value("messages").toArray().last()["content"].toString();
}

} // namespace

TEST_F(ApplicationTest, AFirstLaunchServesAtLevelOffWithPrivateFiles)
{
    qunsetenv("QT_QPA_PLATFORM");
    qputenv("DISPLAY", ":4711");
    launch();

    EXPECT_THAT(outputLines("[VYR Base]"),
                testing::ElementsAre("[VYR Base] No display is reachable — running headless",
                                     "[VYR Base] Gateway running on port 4200", "[VYR Base] Access level: 0 (OFF)"));
    EXPECT_EQ(outputLines("No Secret Service").size(), 1);
    EXPECT_EQ(outputLines("Bonjour").size(), 1);
    EXPECT_EQ(client.token.size(), 43);
    EXPECT_TRUE(outputLines(client.token).isEmpty());
    EXPECT_EQ(permissionsOf(Paths::preferencesFile()), 0600U);
    EXPECT_EQ(permissionsOf(Paths::dataFolder()), 0700U);
    EXPECT_EQ(client.get("/health").status, 200);
    EXPECT_EQ(client.get("/v1/models").error(), "Gateway is OFF");

    Program second(VYR_APPLICATION);
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_EQ(second.output(), "[VYR Base] Already running — this launch ends here\n");
    EXPECT_EQ(application->terminate(), 0);
    EXPECT_THAT(outputLines("Bonjour"), testing::ElementsAre(BeginsWith("[Pairing] Bonjour: not advertising")));
}

TEST(Installation, TheMenuEntryPassesTheValidator)
{
    const QString prefix = inHome("installed");
    Program install("cmake", {"--install", QFileInfo(VYR_APPLICATION).path(), "--prefix", prefix});
    ASSERT_EQ(install.waitForExit(), 0) << install.output().toStdString();
    const QString entry = prefix + "/share/applications/vyr-base.desktop";
    EXPECT_THAT(readFile(entry), Holds("Exec=\"" + prefix.toUtf8() + "/bin/vyr-base\""));
    Program validator("desktop-file-validate", {entry});
    EXPECT_EQ(validator.waitForExit(), 0);
    EXPECT_EQ(validator.output(), "");
}

TEST_F(ApplicationTest, NeverClaimsAPortThatIsTaken)
{
    const FakeServer squatter(4200);
    launch();
    EXPECT_EQ(outputLines("[Gateway] Failed to start: ").size(), 1);
    EXPECT_TRUE(outputLines("Gateway running").isEmpty());
}

TEST_F(ApplicationTest, WritesTheQueuedMessagesWhenTerminatedAndReadsThemBack)
{
    launch(1);
    const QString token = client.token;
    EXPECT_EQ(client.post(chatPath, "{'model':'gpt-oss:20b','messages':[{'role':'user','content':'Hi'}]}").status, 200);
    ollama->hold(chatPath);
    const auto open = client.begin(client.compose("POST", chatPath, R"({"stream":true})"));
    FakeExchange &upstream = ollama->waitFor(chatPath, 1);
    upstream.beginStream();
    upstream.write("data: " + FakeAnswers::delta("Cut off") + "\n\n");
    ASSERT_TRUE(open->waitForBytes("Cut off"));

    EXPECT_EQ(application->terminate(), 0);
    EXPECT_EQ(outputLines("[Gateway] Stopped").size(), 1);
    EXPECT_EQ(readFile(Paths::dataFolder() + "/messages.jsonl").count('\n'), 3);

    launch();
    EXPECT_EQ(client.token, token);
    EXPECT_TRUE(waitUntil([&] { return client.get("/v1/messages").json()["messages"][1]["content"] == "Hello"; }));
}

TEST_F(ApplicationTest, GoesOnAnsweringWhileACommandRuns)
{
    launch(5);
    auto running = client.begin(client.compose(
        "POST", "/exec/shell", R"({"command":"touch ~/began; until [ -e ~/go ]; do sleep 0.01; done"})"));
    ASSERT_TRUE(waitUntil([] { return QFile::exists(inHome("began")); }));
    EXPECT_EQ(client.get("/health").status, 200);
    EXPECT_EQ(client.post("/control/level", "{'level':2}").status, 200);
    EXPECT_EQ(client.post("/exec/shell", "{'command':'true'}").status, 403);
    EXPECT_EQ(client.get("/system/info").status, 200);

    writeFile(inHome("go"), "");
    EXPECT_EQ(running->answer().json()["exitCode"], 0);
}

TEST_F(ApplicationTest, KeepsItsSecretsInARealKeyring)
{
    const SessionBus bus;
    const RealKeyring keyring(bus);
    secretTool({"store", "--label=Mine"}, "apikey.OPENAI_API_KEY", "key-o");

    launch(1);
    client.token = secretTool({"lookup"}, "server.token");
    EXPECT_EQ(client.token.size(), 43);
    EXPECT_THAT(client.get("/v1/models").body, Holds("gpt-4o"));
    EXPECT_FALSE(QFile::exists(Paths::dataFolder() + "/secrets.json"));
    EXPECT_EQ(application->terminate(), 0);

    const std::unique_ptr<SecretBackend> backend = SecretServiceBackend::connect();
    ASSERT_TRUE(backend);
    constexpr auto never = SecretBackend::Prompt::never;
    EXPECT_EQ(backend->store("apikey.OPENAI_API_KEY", "clé", never), 0);
    EXPECT_EQ(secretTool({"search", "--all"}, "apikey.OPENAI_API_KEY").split(u'\n').filter("secret = "),
              QStringList{"secret = clé"});
    EXPECT_EQ(backend->store("apikey.OPENAI_API_KEY", "", never), 0);
    EXPECT_EQ(backend->read(never).values.keys(), QStringList{"server.token"});
}

TEST_F(ApplicationTest, AtStartRemovesTheTokenOfADeviceThatAWholeStoredListLacks)
{
    const QString secretsFile = Paths::dataFolder() + "/secrets.json";
    const QByteArray listA = jsonText("[{'id':'A','name':'a','pairedAt':1}]");
    const QByteArray listAB = jsonText("[{'id':'A','name':'a','pairedAt':1},{'id':'B','name':'b','pairedAt':2}]");
    const auto deviceAccounts = [&] { return Json::parse(readFile(secretsFile)).toObject().keys().filter("device."); };
    // As an Unpair of B leaves them when it is cut short before the secrets file takes the removal, or a first
    // pairing before the first list is saved, and the same secrets under lists that tell nothing.
    const std::vector<std::pair<QVariant, QStringList>> cases{
        {listA, {"device.A"}},
        {jsonText("[]"), {}},
        {QVariant(), {}},
        {QByteArray("[{\"id\":"), {"device.A", "device.B"}},
        {jsonText("[{'id':'A','name':'a','pairedAt':1},{'id':'B'}]"), {"device.A", "device.B"}},
    };
    for (const auto &[list, kept] : cases) {
        writeFile(secretsFile, jsonText("{'server.token':'owner','device.A':'token-a','device.B':'token-b'}"));
        AppConfig::defaults().set("vyr_paired_devices", list);
        launch(1);
        EXPECT_EQ(application->terminate(), 0);
        EXPECT_EQ(deviceAccounts(), kept) << list.toByteArray().toStdString();
        EXPECT_EQ(tokenInSecretsFile(), "owner");
    }
    // Without the settings file, which the program then makes anew, nothing tells which devices were paired.
    writeFile(secretsFile, jsonText("{'server.token':'owner','device.A':'token-a','device.B':'token-b'}"));
    QFile::remove(Paths::preferencesFile());
    launch();
    EXPECT_EQ(application->terminate(), 0);
    EXPECT_EQ(deviceAccounts(), (QStringList{"device.A", "device.B"}));

    // A list restored from a backup made before the Unpair lets the removed device in no more.
    writeFile(secretsFile, jsonText("{'server.token':'owner','device.A':'token-a','device.B':'token-b'}"));
    AppConfig::defaults().set("vyr_paired_devices", listA);
    launch(1);
    EXPECT_EQ(application->terminate(), 0);
    AppConfig::defaults().set("vyr_paired_devices", listAB);
    launch(1);
    EXPECT_EQ((Client{4200, "token-b"}.get("/v1/sessions").status), 401);
    EXPECT_EQ((Client{4200, "token-a"}.get("/v1/sessions").status), 200);
}

TEST_F(ApplicationTest, AtStartRemovesAnUnlistedDevicesTokenFromTheKeyring)
{
    const SessionBus bus;
    const RealKeyring keyring(bus);
    secretTool({"store", "--label=Mine"}, "device.A", "token-a");
    secretTool({"store", "--label=Mine"}, "device.B", "token-b");
    AppConfig::defaults().set("vyr_paired_devices", jsonText("[{'id':'A','name':'a','pairedAt':1}]"));
    launch(1);
    EXPECT_EQ(application->terminate(), 0);
    EXPECT_EQ(secretTool({"lookup"}, "device.A"), "token-a");
    EXPECT_EQ(secretTool({"lookup"}, "device.B"), "");
}

TEST_F(ApplicationTest, AKeyringThatHangsHoldsUpNeitherLaunchNorExitAndIsUsedOnceItAnswers)
{
    FakeServer telegram;
    telegram.hold("/botBOT/getUpdates");
    telegram.on("/botBOT/sendMessage", 200, "{}");
    AppConfig::defaults().set("vyrTelegramBaseURL", telegram.url());
    AppConfig::defaults().set("vyrTelegramEnabled", true);
    AppConfig::defaults().set("vyrTelegramChatId", "7");
    const SessionBus bus;
    const RealKeyring keyring(bus);
    secretTool({"store", "--label=Mine"}, "server.token", "stored");
    secretTool({"store", "--label=Mine"}, "telegram.botToken", "BOT");
    const Client owner{4200, "stored"};

    keyring.daemon.signal(SIGSTOP);
    launch(1);
    EXPECT_EQ(application->terminate(), 0);
    launch();
    EXPECT_EQ(owner.get("/v1/sessions").status, 401);

    keyring.daemon.signal(SIGCONT);
    telegram.waitFor("/botBOT/getUpdates");
    EXPECT_EQ(owner.get("/v1/sessions").status, 200);
    EXPECT_FALSE(QFile::exists(Paths::dataFolder() + "/secrets.json"));
    EXPECT_EQ(application->terminate(), 0);
}

TEST_F(ApplicationTest, ALevelLoweredOnAFullDiskHoldsAndIsSavedAtExit)
{
    const SmallDisk disk(Paths::configFolder());
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    launch(5);
    disk.fill();
    EXPECT_EQ(client.post("/control/level", "{'level':1}").status, 200);
    ASSERT_TRUE(application->waitForOutput("Could not save the preferences"));
    EXPECT_EQ(client.get("/system/info").status, 403);

    disk.makeRoom();
    EXPECT_EQ(application->terminate(), 0);
    launch();
    EXPECT_EQ(client.get("/level").body, R"({"level":1})");
}

TEST_F(ApplicationTest, ALevelLoweredOnAFullDiskOutlastsAQuitWhileTheDiskIsStillFull)
{
    const SmallDisk disk(Paths::configFolder());
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    launch(5);
    disk.fill();
    EXPECT_EQ(client.post("/control/level", "{'level':1}").status, 200);
    EXPECT_EQ(application->terminate(), 0);
    EXPECT_TRUE(outputLines("Could not keep").isEmpty());
    EXPECT_TRUE(outputLines("are lost").isEmpty());

    launch();
    EXPECT_EQ(client.get("/level").body, R"({"level":1})");
    EXPECT_EQ(client.post("/exec/shell", "{'command':'true'}").status, 403);
    disk.makeRoom();
    EXPECT_EQ(application->terminate(), 0);
    EXPECT_TRUE(readFile(Paths::preferencesFile()).contains("vyrAccessLevel=1"));
}

TEST_F(ApplicationTest, ALevelKeptOnAFullDiskGivesWayToAnEditOfTheLevelMadeBeforeTheNextStart)
{
    const SmallDisk disk(Paths::configFolder());
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    // An edit of another key, in place and of the same length, fits on the full disk while the program runs.
    const struct {
        QByteArray from;
        QByteArray to;
        bool isInPlace;
        int levelAtStart;
    } cases[] = {
        {"vyrAccessLevel=5", "vyrAccessLevel=0", false, 0},
        {"vyrAccessLevel=5", "vyrAccessLevel=4", false, 4},
        {"vyrSystemPrompt=brief", "vyrSystemPrompt=kinds", true, 2},
    };
    for (const auto &[from, to, isInPlace, levelAtStart] : cases) {
        AppConfig::defaults().set("vyrSystemPrompt", "brief");
        launch(5);
        disk.fill();
        EXPECT_EQ(client.post("/control/level", "{'level':2}").json(), json("{'level':2,'name':'READ','status':'ok'}"));
        const auto edit = [&] {
            QByteArray settings = readFile(Paths::preferencesFile());
            ASSERT_TRUE(settings.contains(from));
            if (isInPlace) {
                QFile file(Paths::preferencesFile());
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                file.write(settings.replace(from, to));
            } else {
                writeFile(Paths::preferencesFile(), settings.replace(from, to));
            }
        };
        if (isInPlace) {
            edit();
        }
        EXPECT_EQ(application->terminate(), 0);
        disk.makeRoom();
        if (!isInPlace) {
            edit();
        }

        launch();
        EXPECT_EQ(client.get("/level").json()["level"], levelAtStart) << to.toStdString();
        EXPECT_EQ(application->terminate(), 0);
        const QByteArray settings = readFile(Paths::preferencesFile());
        EXPECT_TRUE(settings.contains("vyrAccessLevel=" + QByteArray::number(levelAtStart))) << settings.toStdString();
        EXPECT_TRUE(settings.contains(to.sliced(to.indexOf('=')))) << settings.toStdString();
    }
}

TEST_F(ApplicationTest, ALevelThatCannotBeKeptTakesEffectAndTheAnswerSaysSo)
{
    const SmallDisk disk(Paths::configFolder());
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    AppConfig::defaults().set("vyrAccessLevel", 5);
    QFile::remove(Paths::preferencesFile() + ".reserve");
    // Full from the first start on, so that no room can be taken.
    disk.fill();
    launch();
    EXPECT_EQ(client.post("/control/level", "{'level':0}").json(),
              json("{'level':0,'name':'OFF','status':'ok','warning':'" + QByteArray(unkeptLevelNotice) + "'}"));
    EXPECT_EQ(client.get("/level").json()["level"], 0);
    EXPECT_EQ(client.get("/v1/models").status, 403);
    EXPECT_TRUE(application->waitForOutput("Could not keep 'vyrAccessLevel' safe"));
}

TEST_F(ApplicationTest, ALevelLoweredIsOnTheDiskBeforeItIsAnswered)
{
    for (const int lowered : {0, 2, 1}) {
        launch(5);
        EXPECT_EQ(client.post("/control/level", "{'level':" + QByteArray::number(lowered) + "}").status, 200);
        application->kill();
        launch();
        EXPECT_EQ(client.get("/level").json()["level"], lowered);
        EXPECT_EQ(application->terminate(), 0);
    }
}

TEST_F(ApplicationTest, RemovesWhatCutWritesLeftAtTheNextStartAndNothingElse)
{
    const QString home = QDir::homePath();
    const QStringList users{home + "/Documents/.vyr-settings",    home + "/Documents/.vyr-20240101",
                            home + "/Documents/.vyr-backup2024",  home + "/Documents/sub/deeper/.vyr-projects",
                            home + "/Desktop/.vyr-2ndlfy3a8k1kq", Paths::configFolder() + "/.vyr-mynotes12"};
    for (const QString &path : users) {
        writeFile(path, path.toUtf8());
    }
    const QString link = home + "/Documents/.vyr-linkfile1";
    QFile::link(".vyr-settings", link);
    // The last folder swept is the last sandbox folder.
    const QStringList ours{home + "/Documents/" + Files::temporaryName(),
                           Paths::memoryFolder() + '/' + Files::temporaryName(),
                           home + "/Downloads/sub/" + Files::temporaryName()};
    for (const QString &path : ours) {
        writeFile(path, "a cut write");
    }

    launch();
    EXPECT_TRUE(waitUntil(
        [&] { return std::ranges::none_of(ours, [](const QString &path) { return QFileInfo::exists(path); }); }));
    EXPECT_EQ(application->terminate(), 0);
    for (const QString &path : users) {
        EXPECT_EQ(readFile(path), path.toUtf8());
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST(AppDelegate, StoresWhatWasTypedJustBeforeQuitting)
{
    AppState &state = AppState::shared();
    secrets().isWritable = false;
    EXPECT_FALSE(QCoro::waitFor(state.storeAPIKey("GOOGLE_API_KEY", "refused at first")));
    secrets().isWritable = true;
    secrets().hangs = true;
    state.storeAPIKey("OPENAI_API_KEY", "slow");
    QTimer::singleShot(100ms, &state, [] { secrets().hangs = false; });

    AppDelegate delegate;
    QCoro::waitFor(delegate.applicationWillTerminate());
    EXPECT_TRUE(logLines("is lost").isEmpty());
    EXPECT_EQ(secrets().items.value("apikey.GOOGLE_API_KEY"), "refused at first");
    EXPECT_EQ(secrets().items.value("apikey.OPENAI_API_KEY"), "slow");
}

TEST_F(ApplicationTest, UsesWhatAnEarlierVersionStoredFromItsFirstLaunch)
{
    FakeServer telegram;
    telegram.hold("/botOLD/getUpdates");
    telegram.on("/botOLD/sendMessage", 200, "{}");
    Preferences &preferences = AppConfig::defaults();
    preferences.set("vyrTelegramBaseURL", telegram.url());
    preferences.set("vyrTelegramEnabled", true);
    preferences.set("vyrTelegramChatId", "7");
    preferences.set("vyrTelegramConfig", jsonText("{'botToken':'OLD','chatId':'7','enabled':true}"));
    preferences.set("vyrCloudAPIKeys", QVariantMap{{"GOOGLE_API_KEY", "OLD"}});
    preferences.set("vyr_paired_devices", jsonText("[{'id':'A','name':'a','pairedAt':1,'token':'OLD'}]"));
    launch(1);

    EXPECT_TRUE(waitUntil([] { return !readFile(Paths::preferencesFile()).contains("OLD"); }));
    EXPECT_THAT((Client{4200, "OLD"}.get("/v1/models").body), Holds("gemini-2.0-flash"));
    telegram.waitFor("/botOLD/getUpdates")
        .reply(200, jsonText("{'ok':true,'result':[{'update_id':1,'message':{'text':'Hi','chat':{'id':7}}}]}"));
    EXPECT_EQ(telegram.waitFor("/botOLD/sendMessage", 1).json()["text"], "Hello");
    EXPECT_EQ(application->terminate(), 0);
    EXPECT_EQ(telegram.last("/botOLD/sendMessage").json()["text"], "🔔 *VYR Base:* Gateway stopped");
}

TEST_F(ApplicationTest, ALaterChatCarriesWhatAnEarlierOneTaught)
{
    ollama->on("/api/tags", 200, FakeAnswers::tags({"llama3", "qwen2.5:7b"}));
    ollama->on("/api/embed", [](FakeExchange &exchange) {
        exchange.reply(200, FakeAnswers::embedding(exchange.request.body.contains("cat")
                                                           && !exchange.request.body.contains("location")
                                                       ? QJsonArray{1, 0}
                                                       : QJsonArray{0, 1}));
    });
    ollama->on("/api/generate", [](FakeExchange &exchange) {
        const bool isLibrarian = exchange.request.body.contains("memory extraction system");
        exchange.reply(200, FakeAnswers::generated(isLibrarian ? R"([{"text":"The cat is called Miso"}])"
                                                               : R"({"facts":["Has a pet"]})"));
    });
    const auto systemTextFor = [&](const QByteArray &message) {
        EXPECT_TRUE(application->waitForOutput("[MemoryRouter] Initialized and ready"));
        client.post(chatPath, "{'messages':[{'role':'user','content':'" + message + "'}]}");
        return ollama->last(chatPath).json().value("messages")[0]["content"].toString();
    };
    launch(1);
    EXPECT_FALSE(systemTextFor("My cat is called Miso").contains("Miso"));
    ASSERT_TRUE(application->waitForOutput("[Memory] Updated — 6 facts"));
    EXPECT_THAT(systemTextFor("What is my cat called?"), Holds("• The cat is called Miso"));

    EXPECT_EQ(application->terminate(), 0);
    launch();
    EXPECT_THAT(systemTextFor("What is my cat called?"), Holds("• The cat is called Miso"));
}

TEST_F(ApplicationTest, ServesTheOfficialOpenAIClient)
{
    ollama->on(chatPath, [](FakeExchange &exchange) {
        const QJsonObject body = exchange.json();
        if (body["stream"].toBool()) {
            const QByteArray last = lastUserText(exchange) == "fail" ? R"({"error":"out of memory"})" : "[DONE]";
            exchange.stream({FakeAnswers::delta("Hé"), FakeAnswers::delta("llo"), last});
        } else if (body.contains("tools") && body["messages"].toArray().last()["role"] == "user") {
            const QByteArray name = body["tools"][0]["function"]["name"].toString().toUtf8();
            exchange.reply(
                200, jsonText("{'choices':[{'finish_reason':'tool_calls','message':{'role':'assistant','tool_calls':"
                              "[{'id':'c1','type':'function','function':{'name':'"
                              + name + "','arguments':'{}'}}]}}]}"));
        } else {
            exchange.reply(200, FakeAnswers::completion("You said: " + lastUserText(exchange)));
        }
    });
    FakeServer cloud;
    cloud.on("/v1/messages", [](FakeExchange &exchange) {
        exchange.stream({
            jsonText("{'type':'content_block_delta','delta':{'text':'One moment'}}"),
            jsonText(
                "{'type':'content_block_start','content_block':{'type':'tool_use','id':'t','name':'get_weather'}}"),
            jsonText("{'type':'content_block_stop'}"),
            jsonText("{'type':'message_delta','delta':{'stop_reason':'tool_use'}}"),
            jsonText("{'type':'message_stop'}"),
        });
    });
    cloud.on("/v1beta", [](FakeExchange &exchange) {
        exchange.stream({jsonText(exchange.json().contains("tools")
                                      ? "{'candidates':[{'finishReason':'STOP','content':{'parts':"
                                        "[{'text':'One moment'},{'functionCall':{'name':'get_weather'}}]}}]}"
                                      : "{'promptFeedback':{'blockReason':'SAFETY'}}")});
    });
    AppConfig::defaults().set("vyrAnthropicBaseURL", cloud.url());
    AppConfig::defaults().set("vyrGeminiBaseURL", cloud.url());
    writeFile(Paths::dataFolder() + "/secrets.json",
              jsonText("{'apikey.ANTHROPIC_API_KEY':'a','apikey.GOOGLE_API_KEY':'g'}"));
    launch(1);
    runClientScript("openai-client.js");
}

TEST_F(ApplicationTest, ServesTheWebChatToARealBrowser)
{
    // Echoes the user's text word by word.
    ollama->on(chatPath, [](FakeExchange &exchange) {
        const QString text = lastUserText(exchange);
        if (text == "refuse") {
            exchange.reply(404, R"({"error":"<i>no such model</i>"})");
            return;
        }
        QByteArrayList events;
        for (const QString &word : text.split(u' ')) {
            events << FakeAnswers::delta((events.isEmpty() ? "" : " ") + word);
        }
        exchange.stream(events << (text == "break off" ? R"({"error":"out of memory"})" : "[DONE]"));
    });
    launch(1);
    runClientScript("web-chat.js");
}

TEST_F(ApplicationTest, IsFoundOverMulticastDNSWhileItRuns)
{
    const QStringList namespaces{"--map-root-user", "--net", "--mount", "--pid", "--kill-child"};
    if (Program("unshare", namespaces + QStringList{"true"}).waitForExit() != 0) {
        GTEST_SKIP() << "User namespaces cannot be made here, and nothing may multicast outside one";
    }
    Program script("unshare", namespaces + QStringList{VYR_TESTS_FOLDER "/app/browse-mdns", VYR_APPLICATION});
    ASSERT_EQ(script.waitForExit(), 0) << script.output().toStdString();

    const QStringList found = script.output().split(u'\n').filter("=;mdns0;IPv4;").value(0).split(u';');
    ASSERT_EQ(found.size(), 10) << script.output().toStdString();
    EXPECT_THAT(found[3], BeginsWith(R"(VYR\032Base\032\040)"));
    EXPECT_EQ(found[4], "_vyr-base._tcp");
    EXPECT_EQ(found[8], "4200");
    EXPECT_THAT(found[9].sliced(1).chopped(1).split("\" \""),
                testing::UnorderedElementsAre("version=2.0.0", "platform=linux", "name=" + Host::computerName()));
}
