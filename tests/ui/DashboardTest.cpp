#include "core/AppConfig.h"
#include "gateway/PairingManager.h"
#include "platform/Paths.h"
#include "tests/support/Program.h"
#include "tests/support/SmallDisk.h"
#include "tests/ui/ScreenFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QTest>
#include <QUrlQuery>

namespace {

using DashboardTest = ScreenFixture;

constexpr auto modelField = "Model name (e.g. llama3.2:3b)";

QString clipboard()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace

TEST_F(DashboardTest, EveryScreenStandsEmpty)
{
    stopGateway();
    openDashboard();
    const std::pair<QString, QString> screens[] = {{"Home", "No activity yet"},
                                                   {"Models", "Ollama is not running"},
                                                   {"Sessions", "No conversations yet"},
                                                   {"Security", "No activity recorded"},
                                                   {"Settings", "0 messages in memory"}};
    for (const auto &[tab, text] : screens) {
        click(tab);
        EXPECT_TRUE(shows(text));
        screenshots(tab.toLower() + "-empty");
    }
    click("Home");
    EXPECT_FALSE(find("Generate Code").isEnabled());
    EXPECT_FALSE(find("Copy URL").isEnabled());
    EXPECT_TRUE(find("Copy token").isEnabled());
}

TEST_F(DashboardTest, EveryScreenStandsFullOfLongTexts)
{
    const QString endless = QString("very-long-").repeated(6000);
    state.setOllamaRunning(true);
    state.setOllamaModels({endless, "llama3.1:70b", "nomic-embed-text:latest"});
    state.setPullingModel(endless.left(500));
    state.setPullProgress(62.4);
    state.setSystemPromptEnabled(true);
    state.setSystemPrompt(QString("Be brief. ").repeated(200));
    state.setTelegramConfig({"123:SECRET", "-42", true});
    AppConfig::defaults().apply(PreferenceKey::sandboxPaths, QStringList{"~/Desktop", "/" + endless});
    for (int i = 0; i < 600; ++i) {
        state.addAuditEntry({.method = i % 7 ? "GET" : endless,
                             .path = i % 5 ? "/v1/" + QString::number(i) : endless,
                             .granted = i % 3 != 0,
                             .detail = i % 4 ? "OK" : endless});
    }
    for (int i = 0; i < 119; ++i) {
        state.addMessage(
            {.role = i % 2 ? "assistant" : "user", .content = QString("Line %1\n").arg(i).repeated(i % 9 + 1)});
    }
    state.addMessage({.role = "User", .content = QString(8 << 20, u'x'), .model = endless});
    PairingManager::shared().generateCode("host", 1);
    std::ignore =
        QCoro::waitFor(PairingManager::shared().pair(PairingManager::shared().pairingCode(), QString(64, u'W')));

    openDashboard();
    screenshots("home");
    reach("AUDIT LOG");
    screenshots("home-end");
    EXPECT_EQ(names().filter(QRegularExpression(R"(^\d\d:\d\d:\d\d$)")).size(), 20);

    click("Models");
    EXPECT_TRUE(shows("62%"));
    EXPECT_TRUE(shows("llama3.1:8b is installed"));
    screenshots("models");
    click("Install Guide");
    screenshots("install-guide");
    click("Close");
    EXPECT_TRUE(hides("Install Your Own LLM"));

    click("Sessions");
    EXPECT_TRUE(shows("120 messages"));
    const QStringList lines = names().filter("Line ");
    EXPECT_EQ(lines.size(), 49);
    EXPECT_THAT(lines.value(0), BeginsWith("Line 118"));
    screenshots("sessions");

    click("Security");
    screenshots("security");
    click("ACCESS LEVEL");
    press(Qt::Key_End);
    EXPECT_TRUE(shows("/v1/101"));
    screenshots("security-end");

    click("Settings");
    screenshots("settings");
    reach("Presets:");
    screenshots("settings-end");
}

TEST_F(DashboardTest, TextFromOutsideIsNeverReadAsMarkup)
{
    const QString markup = "<img src=\"" + web.url() + "/seen\">";
    ollama.on("/api/pull", 500, Json::compact(QJsonObject{{"error", markup}}));
    state.setOllamaModels({markup});
    state.setListenError(markup);
    state.addAuditEntry({.method = markup, .path = markup, .detail = markup});
    state.addMessage({.role = markup, .content = markup, .model = markup});
    AppConfig::defaults().apply(PreferenceKey::sandboxPaths, QStringList{markup});
    PairingManager::shared().generateCode("host", 1);
    std::ignore = QCoro::waitFor(PairingManager::shared().pair(PairingManager::shared().pairingCode(), markup));
    writeFile(inHome("bin/tailscale"),
              "#!/bin/sh\necho '" + Json::compact(QJsonObject{{"BackendState", markup}}) + "'");
    QFile::setPermissions(inHome("bin/tailscale"), QFile::ReadOwner | QFile::ExeOwner);

    openDashboard();
    QTest::mouseMove(window, reach("Tailscale: Warning"));
    EXPECT_TRUE(shows("State: " + markup));
    click("Models");
    type(modelField, markup);
    click("Pull");
    EXPECT_TRUE(shows("Could not pull " + markup + ": " + markup));
    for (const auto &[tab, count] : {std::pair{"Home", 4}, {"Sessions", 3}, {"Security", 3}, {"Settings", 2}}) {
        click(tab);
        screenshot(QString("markup-") + tab);
        EXPECT_GE(names().filter(markup, Qt::CaseInsensitive).size(), count) << tab;
    }

    // A text in Qt's default format does fetch, and later than any of ours would have.
    QQmlComponent bare(qmlEngine(window));
    bare.setData("import QtQuick; Text { width: 50; text: '<img src=\"" + web.url().toUtf8() + "/bare\">' }", {});
    const std::unique_ptr<QObject> text(bare.create());
    web.waitFor("/bare");
    EXPECT_TRUE(web.received("/seen").isEmpty());
    qInstallMessageHandler(nullptr); // That image will be missed.
}

TEST_F(DashboardTest, FullAccessIsGrantedOnlyByTheAlert)
{
    openDashboard();
    const QPoint thumb = reach("CHAT") - QPoint(0, 10);
    const std::function<void()> waysToAsk[] = {
        [&] {
            QTest::mousePress(window, Qt::LeftButton, {}, thumb);
            for (int x = thumb.x(); x < window->width(); x += 20) {
                QTest::mouseMove(window, {x, thumb.y()});
            }
            QTest::mouseMove(window, thumb);
            QTest::mouseRelease(window, Qt::LeftButton, {}, thumb);
        },
        [&] { press(Qt::Key_Right); },
        [&] { click("FULL"); },
    };
    for (const auto &ask : waysToAsk) {
        ask();
        EXPECT_TRUE(shows("Enable Full Access?"));
        EXPECT_EQ(state.accessLevel(), AccessLevel::execute);
        screenshot("full-access-alert");
        // The keyboard is on "Cancel".
        press(Qt::Key_Return);
        EXPECT_TRUE(hides("Enable Full Access?"));
    }
    press(Qt::Key_Left);
    EXPECT_EQ(state.accessLevel(), AccessLevel::writeFiles);

    click("Security");
    click("FULL");
    EXPECT_EQ(state.accessLevel(), AccessLevel::writeFiles);
    click("READ");
    EXPECT_EQ(state.accessLevel(), AccessLevel::readFiles);

    click("Home");
    click("FULL");
    click("Enable Full Access");
    EXPECT_EQ(state.accessLevel(), AccessLevel::fullAccess);
}

TEST_F(DashboardTest, TheKillSwitchAndTheSphereCutOffAndReconnect)
{
    state.setAccessLevel(AccessLevel::readFiles);
    openDashboard();
    click("KILL SWITCH");
    EXPECT_EQ(client.get("/v1/sessions").error(), "Gateway is OFF");
    screenshot("home-off");
    click("CONNECT");
    EXPECT_EQ(state.accessLevel(), AccessLevel::readFiles);

    QTest::mouseClick(window, Qt::LeftButton, {}, reach("Kill switch") - QPoint(130, 130));
    EXPECT_EQ(state.accessLevel(), AccessLevel::readFiles);
    click("Kill switch");
    EXPECT_EQ(state.accessLevel(), AccessLevel::off);
}

TEST_F(DashboardTest, ALevelThatCannotBeSavedSaysSoWhereItWasChanged)
{
    const SmallDisk disk(Paths::configFolder());
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    state.setAccessLevel(AccessLevel::readFiles);
    ASSERT_TRUE(waitUntil([] { return AppConfig::defaults().isSaved(PreferenceKey::accessLevel); }));
    // As when the disk was full before any room could be kept for the level.
    QFile::remove(Paths::preferencesFile() + ".reserve");
    disk.fill();
    openDashboard();
    EXPECT_TRUE(hides(unkeptLevelNotice));
    click("KILL SWITCH");
    EXPECT_EQ(state.accessLevel(), AccessLevel::off);
    EXPECT_TRUE(shows(unkeptLevelNotice));
    screenshots("home-level-not-saved");

    openPopover();
    EXPECT_TRUE(shows(unkeptLevelNotice));
    screenshot("popover-level-not-saved");

    disk.makeRoom();
    EXPECT_TRUE(hides(unkeptLevelNotice));
}

TEST_F(DashboardTest, ARegeneratedTokenReplacesTheOldOneEverywhere)
{
    openDashboard();
    click("Regenerate");
    EXPECT_EQ(client.get("/v1/sessions").status, 401);
    click("Copy token");
    client.token = clipboard();
    EXPECT_EQ(client.get("/v1/sessions").status, 200);
    EXPECT_EQ(secrets().items.value("server.token"), client.token);
    EXPECT_TRUE(names().filter(client.token).isEmpty());

    const QString origin = "http://127.0.0.1:" + QString::number(client.port);
    click("Copy URL");
    EXPECT_EQ(clipboard(), origin + "/chat?token=" + client.token);
    click("Copy API");
    EXPECT_EQ(clipboard(), origin + "/v1/chat/completions");

    secrets().isWritable = false;
    click("Regenerate");
    EXPECT_TRUE(shows("Could not store the new token — the old one may work again after a restart"));
    EXPECT_EQ(client.get("/v1/sessions").status, 401);
    screenshots("home-token-not-stored");
}

TEST_F(DashboardTest, ADevicePairsByTheQRCodeOnTheScreen)
{
    openDashboard();
    click("Generate Code");
    click("Cancel");
    click("Generate Code");
    reach("Cancel");
    screenshots("home-pairing");
    Program scanner("/usr/bin/zbarimg", {"--quiet", "--raw", "--nodbus", screenshot("home-pairing")});
    ASSERT_EQ(scanner.waitForExit(), 0);
    const QUrlQuery link{QUrl(scanner.output().trimmed())};
    ASSERT_EQ(link.queryItemValue("port").toInt(), client.port);
    EXPECT_TRUE(has(link.queryItemValue("code")));

    const Answer paired =
        stranger.post("/pair", "{'code':'" + link.queryItemValue("code").toUtf8() + "','deviceName':'Pixel'}");
    const Client phone{client.port, paired.json()["token"].toString()};
    EXPECT_EQ(phone.get("/v1/sessions").status, 200);
    EXPECT_TRUE(shows("Pixel"));
    EXPECT_TRUE(shows("Online"));

    click("Unpair");
    EXPECT_EQ(phone.get("/v1/sessions").status, 401);
    EXPECT_TRUE(hides("Pixel"));
}

TEST_F(DashboardTest, ACodeWithdrawnByGuessersSaysSoAndANewOneIsOneClickAway)
{
    openDashboard();
    click("Generate Code");
    reach("Cancel");
    PairingManager &pairing = PairingManager::shared();
    while (pairing.pairingActive()) {
        std::ignore = QCoro::waitFor(pairing.pair("000000", "guesser"));
    }
    EXPECT_TRUE(shows("Code withdrawn: too many wrong guesses"));
    screenshots("home-code-withdrawn");

    click("Generate Code");
    reach("Cancel");
    EXPECT_TRUE(hides("Code withdrawn: too many wrong guesses"));
}

TEST_F(DashboardTest, OverlappingPullsShowOneAtATimeAndARefusalShowsItsReason)
{
    ollama.hold("/api/pull");
    ollama.on("/api/tags", 200, FakeAnswers::tags({"tiny"}));
    openDashboard("Models");
    EXPECT_FALSE(find("Pull").isEnabled());
    type(modelField, "tiny");
    click("Pull");
    FakeExchange &first = ollama.waitFor("/api/pull");
    first.beginStream();
    first.write(R"({"total":40000000000,"completed":10000000000})"
                "\n");
    EXPECT_TRUE(shows("25%"));

    click("Pull mistral:7b");
    FakeExchange &second = ollama.waitFor("/api/pull", 1);
    first.write(R"({"total":4,"completed":3})"
                "\n");
    click("Sessions");
    click("Models");
    EXPECT_TRUE(shows("Pulling mistral:7b..."));
    EXPECT_TRUE(shows("0%"));

    second.reply(500, R"({"error":"no space left on device"})");
    EXPECT_TRUE(shows("Could not pull mistral:7b: no space left on device"));
    EXPECT_TRUE(shows("Pulling tiny..."));
    EXPECT_TRUE(shows("75%"));
    EXPECT_EQ(logLines("[Ollama] Pull error: no space left on device").size(), 1);
    screenshots("models-pulling");

    first.endStream();
    EXPECT_TRUE(shows("INSTALLED"));
    EXPECT_FALSE(has("Pull progress"));
}

TEST_F(DashboardTest, TheFocusOnStartGoesToTheModelFieldOnceOllamaRuns)
{
    openDashboard("Models");
    find("Start").forceActiveFocus(Qt::TabFocusReason);
    state.setOllamaRunning(true);
    EXPECT_TRUE(hides("Start"));
    EXPECT_TRUE(waitUntil([&] { return window->activeFocusItem() == &find(modelField); }));
    EXPECT_EQ(window->activeFocusItem()->property("focusReason").toInt(), Qt::TabFocusReason);
}

TEST_F(DashboardTest, DeletesAModelOrSaysWhyNot)
{
    ollama.on("/api/tags", 200, FakeAnswers::tags({"one", "two"}));
    ollama.on("/api/delete", 500, R"({"error":"read-only file system"})");
    openDashboard("Models");
    click("Refresh");
    click("Delete model", 1);
    EXPECT_TRUE(shows("Could not delete: read-only file system"));

    // Deleted elsewhere and pulled again, it is a model like any other.
    for (const QStringList &installed : {QStringList{"one"}, QStringList{"one", "two"}}) {
        ollama.on("/api/tags", 200, FakeAnswers::tags(installed));
        click("Refresh");
        EXPECT_TRUE(hides("Could not delete: read-only file system"));
    }
    EXPECT_TRUE(shows("two"));

    ollama.on("/api/delete", [&](FakeExchange &exchange) {
        ollama.on("/api/tags", 200, FakeAnswers::tags({"one"}));
        exchange.reply(200, "");
    });
    click("Delete model", 1);
    EXPECT_TRUE(hides("two"));
    EXPECT_EQ(ollama.last("/api/delete").request.method, "DELETE");
    EXPECT_EQ(ollama.last("/api/delete").json(), json("{'name':'two'}"));
}

TEST_F(DashboardTest, TheLevelRowsStayUnderThePointerWhileTheAuditLogGrows)
{
    openDashboard("Security");
    for (const QSize size : {smallestSize, defaultSize}) {
        window->resize(size);
        const QPoint row = reach("OFF");
        for (const int count : {1, 3, 450, 200, 600}) {
            const QString path = QString("/%1/%2").arg(size.width()).arg(count);
            for (int i = 0; i < count; ++i) {
                state.addAuditEntry({.path = i == count - 1 ? path : "/"});
            }
            EXPECT_TRUE(shows(path));
            EXPECT_EQ(reach("OFF"), row) << count;
        }
    }
}

TEST_F(DashboardTest, TheRateLimitTakesWholeNumbersOnly)
{
    openDashboard("Security");
    type("Max requests/minute:", "2x");
    press(Qt::Key_Return);
    EXPECT_EQ(find("Max requests/minute:").property("text"), "2");
    for (const int status : {200, 200, 429}) {
        EXPECT_EQ(client.get("/v1/sessions").status, status);
    }
    EXPECT_TRUE(shows("Rate limited"));
}

TEST_F(DashboardTest, TabReachesEveryControlAndBringsItIntoView)
{
    state.setSystemPromptEnabled(true);
    openDashboard("Settings");
    window->resize(smallestSize);
    screenshot("settings-by-keyboard");
    QSet<QQuickItem *> reached;
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Tab);
        QQuickItem *focused = window->activeFocusItem();
        reached.insert(focused);
        EXPECT_TRUE(QRectF({}, window->size()).contains(focused->mapRectToScene(focused->boundingRect())));
    }
    for (const char *name : {"Home", "Port:", "Launch at login", "ElevenLabs", "Enable Telegram", "Remove path",
                             "Add path", "VYR", "Clear All"}) {
        EXPECT_TRUE(reached.contains(&find(name))) << name;
    }
    EXPECT_EQ(state.systemPrompt(), "");
}

TEST_F(DashboardTest, NothingRunsInAWindowThatIsMinimisedOrClosed)
{
    openDashboard();
    ollama.waitFor("/api/tags");
    screenshot("home-fresh");
    const auto runningTimers = [&] {
        QList<QQuickItem *> items{window->contentItem()};
        qsizetype count = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            items += items[i]->childItems();
            count += items[i]->property("running").toBool() ? 1 : 0;
        }
        return count;
    };
    EXPECT_GT(runningTimers(), 2);
    click("Sessions");
    // The sidebar's sphere and the statistics.
    EXPECT_TRUE(waitUntil([&] { return runningTimers() == 2; }));

    window->showMinimized();
    EXPECT_TRUE(waitUntil([&] { return runningTimers() == 0; }));
    app->activateMainWindow();
    EXPECT_TRUE(waitUntil([&] { return runningTimers() == 2; }));

    window->close();
    EXPECT_TRUE(waitUntil([&] { return runningTimers() == 0; }));
    EXPECT_EQ(client.get("/health").status, 200);
    app->activateMainWindow();
    EXPECT_TRUE(shows("No conversations yet"));
}

TEST_F(DashboardTest, HandsTheFocusOnWhenARowGoesWhileTheUserIsInAnotherWindow)
{
    ollama.on("/api/tags", 200, FakeAnswers::tags({"one", "two", "three"}));
    ollama.hold("/api/delete");
    openDashboard("Models");
    click("Refresh");
    QQuickItem &third = find("Delete model", 2);
    third.forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    FakeExchange &deletion = ollama.waitFor("/api/delete");

    QWindow elsewhere;
    elsewhere.show();
    elsewhere.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == &elsewhere; }));
    ASSERT_EQ(window->activeFocusItem(), nullptr);
    ollama.on("/api/tags", 200, FakeAnswers::tags({"one", "two"}));
    deletion.reply(200, "");
    ASSERT_TRUE(hides("three"));

    // Back in the window, the keyboard is on the row before the one that went, and goes on from there.
    window->requestActivate();
    EXPECT_TRUE(waitUntil([&] { return window->activeFocusItem() == &find("Delete model", 1); }));
    press(Qt::Key_Backtab);
    EXPECT_EQ(window->activeFocusItem(), &find("Delete model", 0));
}
