/*
 * Calls the rules behind the screens directly and compares what they return. The first tests feed
 * functions and a list model from tables of input and expected output. Those on ScreenRules use a
 * gateway, a fake Ollama and shared state: they change the state, an answer or a script, then run
 * a check or ask the wizard. Asynchronous work is run to its end with QCoro::waitFor or onServices
 * before anything is compared. Where one object goes through a whole table, each row starts from
 * what the last one left.
 */
#include "core/Text.h"
#include "platform/LaunchAtLogin.h"
#include "platform/Paths.h"
#include "routing/ModelLibrary.h"
#include "tests/support/GatewayFixture.h"
#include "ui/common/DisplayText.h"
#include "ui/common/Gateway.h"
#include "ui/dashboard/AccessRules.h"
#include "ui/dashboard/HealthChecks.h"
#include "ui/dashboard/HomeModel.h"
#include "ui/dashboard/ModelsModel.h"
#include "ui/dashboard/ServerSettings.h"
#include "ui/menubar/MenuBarExtra.h"
#include "ui/setup/SetupWizard.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using testing::ElementsAre;

namespace {

using ScreenRules = GatewayFixture;

QString describe(const HealthCheck &card)
{
    // The order must match the values of the status enum. A measured time differs from run to run,
    // so "12ms" becomes "Nms", while ":4321" or "key ✓" stays as it is.
    const QStringList statuses{"ok", "warning", "error"};
    const QString latency = card.latency.endsWith(u"ms") ? "Nms" : card.latency;
    return QStringList{card.name, statuses.value(int(card.status)), latency, card.detail}.join(u'|');
}

void installTailscale(const QByteArray &script)
{
    // The tests cut PATH down to the bin folder in the home, so the script sets its own to find
    // head and sleep. Without the execute permission set below it could not be started.
    writeFile(inHome("bin/tailscale"), "#!/bin/sh\nPATH=/usr/bin:/bin\n" + script);
    QFile::setPermissions(inHome("bin/tailscale"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

TEST(DashboardRules, MasksTheToken)
{
    // Ten characters show the first and last four; seven or none give the same eight dots, which
    // do not tell how long the token is.
    EXPECT_EQ(HomeModel::masked("0123456789"), "0123••••6789");
    EXPECT_EQ(HomeModel::masked("0123456"), "••••••••");
    EXPECT_EQ(HomeModel::masked(""), "••••••••");
}

TEST(DashboardRules, ADeviceIsOnlineForFiveMinutes)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // One millisecond short of 300 seconds is online, 300 seconds is not, and neither is a device
    // never seen. Passing now in keeps the clock out of it.
    EXPECT_TRUE(HomeModel::isOnline({.lastSeen = now.addMSecs(-299'999)}, now));
    EXPECT_FALSE(HomeModel::isOnline({.lastSeen = now.addSecs(-300)}, now));
    EXPECT_FALSE(HomeModel::isOnline({}, now));
}

TEST(DashboardRules, TheSliderSnapsToTheNearestStop)
{
    // The numbers fit a track inset by 14 at both ends: 328 leaves 300, so the six stops are 60
    // apart. At 44 the way is 30, half a step, and rounds up to 1; 43.9 stays at 0. Positions
    // outside are held to 0 and 5, and a width of 28 or less, which leaves no track to divide by,
    // gives 0.
    const std::tuple<double, double, int> cases[] = {{14, 328, 0}, {43.9, 328, 0}, {44, 328, 1},
                                                     {74, 328, 1}, {284, 328, 5},  {900, 328, 5},
                                                     {-9, 328, 0}, {14, 28, 0},    {14, 20, 0}};
    for (const auto &[x, width, level] : cases) {
        EXPECT_EQ(AccessRules::levelFromPosition(x, width), level) << x << " of " << width;
    }
}

TEST(DashboardRules, ReadsAPort)
{
    for (const auto &[text, port] : {std::pair{"1024", 1024}, {"65535", 65535}, {"+8080", 8080}, {"008080", 8080}}) {
        EXPECT_EQ(ServerSettings::parsePort(text), port) << text;
    }
    // 73616 is 65536 + 8080, so a parser that wrapped to 16 bits would take it for 8080. Spaces,
    // line ends, separators and hexadecimal are refused, though a plus sign and leading zeros are
    // not.
    for (const char *text :
         {"", "0", "-0", "80", "1023", "65536", "73616", "word", " 8080", "8080\n", "8,080", "0x500"}) {
        EXPECT_EQ(ServerSettings::parsePort(text), std::nullopt) << text;
    }
}

TEST(DashboardRules, AModelCountsAsInstalledByItsFamily)
{
    // The part before the colon must begin the installed name, with case counting: "mistral"
    // begins "mistral-nemo:latest", but "qwen2.5" does not begin "Qwen2.5:7b". The "other" in each
    // list shows that one unrelated model neither counts nor stops the search.
    const std::tuple<QString, QString, bool> cases[] = {
        {"llama3.1:8b", "llama3.1:70b", true},   {"mistral:7b", "mistral-nemo:latest", true},
        {"llama3.2:3b", "codellama:13b", false}, {"llama3.2:3b", "llama3.1:8b", false},
        {"qwen2.5:7b", "Qwen2.5:7b", false},
    };
    for (const auto &[recommended, installed, counts] : cases) {
        EXPECT_EQ(ModelsModel::countsAsInstalled(recommended, {"other", installed}), counts) << installed.toStdString();
    }
}

TEST(DashboardRules, CutsNoCharacterInHalf)
{
    // The emoji takes two UTF-16 units, so a limit of 3 falls in its middle and the cut moves back
    // to "ab". In the second case all four units fit and no ellipsis is added.
    EXPECT_EQ(Text::excerpt("ab😀c", 3), "ab…");
    EXPECT_EQ(Text::excerpt("ab😀", 4), "ab😀");
    EXPECT_EQ(oneLine("a\nb\u2028c"), "a b c");
}

TEST(DashboardRules, AListChangesOnlyTheRowsThatChanged)
{
    ListModel<QChar> list({{"letter", [](const QChar &letter) { return QString(letter); }}});
    // Watches the model while it changes and warns when its signals and its rows disagree.
    const QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Warning);
    const QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);
    // What is shown, and whether a row had to change its content on the way.
    const std::pair<QString, bool> steps[] = {{"cba", false},  {"edcba", false}, {"gfedc", false}, {"gfedcx", false},
                                              {"gfdcx", true}, {"qq", true},     {"qq", false},    {"", false}};
    for (const auto &[letters, rewrites] : steps) {
        const qsizetype before = changes.size();
        list.setRows({letters.begin(), letters.end()});
        QString shown;
        for (int row = 0; row < list.rowCount(); ++row) {
            shown += list.index(row).data(list.roleNames().key("letter")).toString();
        }
        EXPECT_EQ(shown, letters);
        EXPECT_EQ(changes.size() > before, rewrites) << letters.toStdString();
    }
}

TEST(DashboardRules, TheAutostartEntryQuotesTheProgramAndCanBeSwitchedOffByTheDesktop)
{
    // Two rounds of escaping: quoting puts a backslash before the quote, the dollar and the
    // backslash, then the entry's string format doubles each backslash. So one backslash in the
    // path ends as four. The percent sign is doubled because a single one starts a field code.
    EXPECT_THAT(LaunchAtLogin::entryFor(R"(/my apps/100%/a"$\b)"), Holds(R"(Exec="/my apps/100%%/a\\"\\$\\\\b")"));
    ASSERT_EQ(LaunchAtLogin::setEnabled(true), std::nullopt);
    const QByteArray entry = readFile(Paths::autostartFile());
    for (const char *line : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
        // Written from the saved entry each time, so that only one of the two lines is at work.
        writeFile(Paths::autostartFile(), entry + line);
        EXPECT_FALSE(LaunchAtLogin::isEnabled()) << line;
    }
}

TEST(PopoverRules, StaysOnTheScreenBesideItsIcon)
{
    const QRect screen(1000, 30, 800, 540);
    // The popover is centred under the icon with a gap of 4: 1410 - 130 = 1280 and 40 + 4 = 44.
    // The second is held 4 inside the right edge, 1800 - 260 - 4 = 1536, and the top, 34. The last
    // has no room below, so it goes above: 400 - 4 - 300 = 96. The third goes above too, and is
    // held to 266 at the bottom.
    const std::pair<QPoint, QPoint> cases[] = {
        {{1400, 20}, {1280, 44}}, {{1780, 0}, {1536, 34}}, {{1000, 575}, {1004, 266}}, {{1400, 400}, {1280, 96}}};
    for (const auto &[icon, position] : cases) {
        EXPECT_EQ(MenuBarExtra::popoverPosition({260, 300}, {icon, QSize(20, 20)}, screen), position) << icon.x();
    }
}

TEST_F(ScreenRules, LinksToTheGatewayOnThisMachineWithoutANetwork)
{
    // The test's own network has nothing but loopback, which is no address for other devices.
    state.setServerPort(4321);
    EXPECT_EQ(Gateway::address(), "127.0.0.1:4321");
    EXPECT_EQ(Gateway::webChatLink(), "http://127.0.0.1:4321/chat?token=" + state.serverToken());
    EXPECT_EQ(Gateway::apiLink(), "http://127.0.0.1:4321/v1/chat/completions");
    // With an empty token the comparison of the chat link would hold and prove little.
    EXPECT_FALSE(state.serverToken().isEmpty());
}

TEST_F(ScreenRules, FollowsThePullsLines)
{
    // Progress is in percent: 2000000000 of 8e9 is 25, and a missing completed counts as 0. Lines
    // that are no JSON object are passed over. Success reports 100, and so does the end of a good
    // pull. A last line without a line break reports no progress of its own, yet an error in it
    // still fails the pull. After an error nothing more is reported.
    const struct {
        int status;
        QByteArray body;
        QList<double> progress;
        Failure failure{};
    } cases[] = {
        {200,
         "{'status':'manifest'}\nnoise\n[]\n{'total':8e9,'completed':2000000000}\n{'total':5}\n{'status':'success'}\n",
         {25, 0, 100, 100}},
        {200, "{'total':4,'completed':2}", {100}},
        {200, "{'total':4,'completed':2}\n{'error':'disk full'}\n{'status':'success'}\n", {50}, "disk full"},
        {200, "{'error':'no such model'}", {}, "no such model"},
        {400, "{'error':'invalid name'}", {}, "invalid name"},
        {502, "<html>", {}, "Ollama returned 502"},
    };
    for (const auto &[status, body, progress, failure] : cases) {
        ollama.on("/api/pull", status, QByteArray(body).replace('\'', '"'));
        QList<double> reported;
        EXPECT_EQ(onServices([&] { return ModelLibrary::pull(" a ", [&](double value) { reported << value; }); }),
                  failure);
        EXPECT_EQ(reported, progress) << body.toStdString();
    }
    EXPECT_EQ(ollama.last("/api/pull").json(), json("{'name':' a ','stream':true}"));

    // The stream breaks off after a good line. Without a failure here, a lost connection would
    // look like a finished pull.
    ollama.on("/api/pull", [](FakeExchange &exchange) {
        exchange.beginStream();
        exchange.write("{}\n");
        exchange.drop();
    });
    EXPECT_NE(onServices([] { return ModelLibrary::pull("a", [](double) { }); }), std::nullopt);
}

TEST_F(ScreenRules, ChecksTheHealthOfEveryComponent)
{
    // Keeps a tailscale installed on the machine from being found.
    qputenv("PATH", inHome("bin").toUtf8());
    const auto round = [] {
        QStringList cards;
        for (const HealthCheck &card : QCoro::waitFor(HealthChecks::runChecks())) {
            cards << describe(card);
        }
        return cards;
    };
    const QString port = QString::number(client.port);
    // The answer lists no models, so the count of 2 on the card comes from the state. The empty
    // Google key brings no card.
    ollama.on("/api/tags", 200, "{}");
    state.setOllamaModels({"a", "nomic-embed-text:latest"});
    state.setCloudAPIKeys(
        {{"ANTHROPIC_API_KEY", "a"}, {"GOOGLE_API_KEY", ""}, {"OPENAI_API_KEY", "o"}, {elevenLabsKeyName, "e"}});
    EXPECT_THAT(round(),
                ElementsAre("Gateway|ok|:" + port + "|Listening on port " + port, "Ollama|ok|Nms|2 models loaded",
                            "Embeddings|ok||nomic-embed-text ready", "Memory|ok|Nms|Zedoro Duvu active",
                            "Tailscale|error||Tailscale not found", "OpenAI|ok|key ✓|OpenAI API key configured",
                            "Anthropic|ok|key ✓|Anthropic API key configured",
                            "ElevenLabs|ok|key ✓|TTS via ElevenLabs"));

    state.setAccessLevel(AccessLevel::off);
    EXPECT_THAT(round(), testing::Contains("Memory|warning||Memory system not responding"));

    stopGateway();
    // Takes the port that the gateway has just freed. Something listens there again, yet the card
    // must still say that the server is not running.
    const FakeServer squatter(client.port);
    ollama.close();
    state.setOllamaModels({});
    state.setCloudAPIKeys({});
    EXPECT_THAT(round(),
                ElementsAre("Gateway|error||Server not running", "Ollama|error||Not responding — start Ollama",
                            "Embeddings|warning||Run: ollama pull nomic-embed-text",
                            "Memory|warning||Memory system not responding", "Tailscale|error||Tailscale not found"));
    EXPECT_TRUE(squatter.received("/").isEmpty());
}

TEST_F(ScreenRules, AsksTailscaleForItsState)
{
    qputenv("PATH", inHome("bin").toUtf8());
    // The first script answers only to "status --json", and its address is cut to 15 characters.
    // The second fills the error pipe beyond what it holds, which would block the script if nobody
    // read it; its exit code of 1 does not matter, and an address that is not a string is left
    // blank.
    const std::pair<QByteArray, QString> cases[] = {
        {R"([ "$*" = "status --json" ] && echo '{"BackendState":"Running","TailscaleIPs":["fd7a:115c:a1e0::1234"]}')",
         "ok|fd7a:115c:a1e0:|Tailscale connected"},
        {R"(head -c 200000 /dev/zero >&2; echo '{"BackendState":"Running","TailscaleIPs":[1]}'; exit 1)",
         "ok||Tailscale connected"},
        {R"(echo '{"BackendState":"Stopped"}')", "warning||State: Stopped"},
        {"echo {}", "warning||State: Unknown"},
        {"echo []", "warning||Tailscale installed but status unknown"},
    };
    for (const auto &[script, card] : cases) {
        installTailscale(script);
        EXPECT_EQ(describe(QCoro::waitFor(HealthChecks::checkTailscale(60s))), "Tailscale|" + card);
    }

    // It hangs, and so does a child of its own that holds the same pipes.
    installTailscale("while [ -e $0 ]; do sleep 0.1; done & wait");
    EXPECT_EQ(describe(QCoro::waitFor(HealthChecks::checkTailscale(100ms))),
              "Tailscale|warning||Tailscale installed but status unknown");
}

TEST_F(ScreenRules, TheWizardsWayAndLabelsFollowTheChoices)
{
    const QString later = "Skip — I'll do this later";
    // One label for each page before the last, so the ways without Ollama's models have five and
    // not six. An empty key counts as none, and the OpenAI key alone still leaves the voice page
    // to be skipped.
    const std::tuple<bool, APIKeys, QStringList> cases[] = {
        {false, {{"GOOGLE_API_KEY", ""}}, {"Get Started", "Continue", "Continue", "Continue", later, later}},
        {true, {{"OPENAI_API_KEY", "o"}}, {"Get Started", "Skip — cloud only", "Continue", "Next", later}},
        {true, {{elevenLabsKeyName, "e"}}, {"Get Started", "Skip — cloud only", "Continue", "Next", "Next"}},
    };
    for (const auto &[skipOllama, keys, labels] : cases) {
        state.setCloudAPIKeys(keys);
        SetupWizard wizard;
        wizard.setProperty("skipOllama", skipOllama);
        // Going back from the first page must change nothing, as the first label then shows.
        wizard.navigateBack();
        QList<SetupWizard::SetupStep> way;
        for (const QString &label : labels) {
            EXPECT_EQ(wizard.nextButtonLabel(), label);
            // Prepending turns the way round, ready for the walk back below.
            way.prepend(wizard.currentStep());
            wizard.navigateForward();
        }
        // One step too many: the wizard has to stay on its last page.
        wizard.navigateForward();
        EXPECT_EQ(wizard.currentStep(), SetupWizard::Ready);
        EXPECT_EQ(way.contains(SetupWizard::Models), !skipOllama);
        for (const SetupWizard::SetupStep step : way) {
            wizard.navigateBack();
            EXPECT_EQ(wizard.currentStep(), step);
        }
    }
}

TEST_F(ScreenRules, TheWizardSumsUpTheKeysAndTheServers)
{
    // No models value means that Ollama is not running, an empty list that it runs with none: only
    // the second gives a row, "0 models". An OpenAI key serves both speech and transcription, an
    // ElevenLabs key speech alone. In cloud-only mode a running Ollama is not mentioned.
    const struct {
        APIKeys keys;
        std::optional<QStringList> models;
        bool skipOllama;
        QString voice;
        QStringList rows;
    } cases[] = {
        {{{"OPENAI_API_KEY", ""}}, std::nullopt, false, "Needs API key/Needs OpenAI key", {}},
        {{{"OPENAI_API_KEY", "o"}},
         QStringList(),
         false,
         "Ready — OpenAI/Ready",
         {"Ollama connected — 0 models", "1 cloud key configured"}},
        {{{elevenLabsKeyName, "e"}, {"GOOGLE_API_KEY", "g"}},
         QStringList{"a"},
         false,
         "Ready — ElevenLabs/Needs OpenAI key",
         {"Ollama connected — 1 model", "2 cloud keys configured"}},
        {{}, QStringList{"a"}, true, "Needs API key/Needs OpenAI key", {"Cloud-only mode — add Ollama anytime"}},
    };
    const QString port = QString::number(client.port);
    SetupWizard wizard;
    for (const auto &[keys, models, skipOllama, voice, rows] : cases) {
        state.setCloudAPIKeys(keys);
        state.setOllamaRunning(models.has_value());
        state.setOllamaModels(models.value_or(QStringList()));
        wizard.setProperty("skipOllama", skipOllama);
        EXPECT_EQ(SetupWizard::ttsStatus() + '/' + SetupWizard::sttStatus(), voice);
        const QStringList first{"Gateway on port " + port, "Access level: CHAT"};
        // The plus binds before the shift, so the closing line is added to the joined list and
        // rows stays unchanged.
        EXPECT_EQ(wizard.summary(), first + rows << "Zero data collection — 100% private");
    }

    stopGateway();
    // The port must be freed before it can be taken, and taken before the gateway starts, so that
    // the start fails and the summary gives the reason.
    const FakeServer squatter(client.port);
    startGateway();
    EXPECT_THAT(wizard.summary()[0], BeginsWith("Gateway not listening on port " + port + ": The bound address"));
}
