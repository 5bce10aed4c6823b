#include "platform/Paths.h"
#include "platform/ReservedFile.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/SmallDisk.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <csignal>

namespace {

constexpr auto popover = "VYR Base Menu";

/// The real program on a real desktop, worked with pointer and keyboard.
class DesktopTest : public DesktopFixture
{
protected:
    void TearDown() override
    {
        DesktopFixture::TearDown();
        if (application) {
            expectOnlyLogLines();
        }
    }

    /// Anything else is a complaint from Qt.
    void expectOnlyLogLines() const
    {
        EXPECT_THAT(application->output().split(u'\n', Qt::SkipEmptyParts), testing::Each(BeginsWith('[')));
    }

    void expectToHaveQuit()
    {
        EXPECT_EQ(application->waitForExit(), 0);
        EXPECT_EQ(outputLines("[Gateway] Stopped").size(), 1);
        expectOnlyLogLines();
    }

    /// Where it has come to rest: a page that slides in carries its controls along under the pointer.
    void click(const QString &name, const QString &role = {}) const
    {
        QRect area;
        QElapsedTimer still;
        require(waitUntil([&] {
                    if (const QRect now = reader->waitFor(name, role).area; now != std::exchange(area, now)) {
                        still.start();
                    }
                    return still.elapsed() >= 100;
                }),
                name + " does not come to rest");
        VirtualDesktop::click(area.center());
    }

    void type(const QString &field, const QString &text) const
    {
        click(field);
        // Keys typed before the field has the focus would go elsewhere.
        require(waitUntil([&] {
                    const auto element = reader->find(field);
                    return element && element->isFocused;
                }),
                field + " takes no focus");
        VirtualDesktop::xdotool({"type", text});
    }

    static void waitUntilClosed(const QString &title)
    {
        require(waitUntil([&] { return !VirtualDesktop::hasWindow(title); }), title + " stays open");
    }

    /// Gives the compositor, once Home is to be seen on it.
    [[nodiscard]] std::unique_ptr<Program> launchUnderWayland()
    {
        // Weston's headless backend has no keyboard, and no screen that we could look at.
        auto compositor =
            std::make_unique<Program>("weston", QStringList{"--backend=x11-backend.so", "--use-pixman", "--no-config",
                                                            "--socket=wayland-test", "--width=1200", "--height=760"});
        require(waitUntil([] { return QFile::exists(inHome("wayland-test")); }), "No Weston: " + compositor->output());
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        qputenv("WAYLAND_DISPLAY", "wayland-test");
        skipFirstRun();
        launch(1);
        qputenv("DISPLAY", display);
        require(waitUntil([] { return VirtualDesktop::shows(VirtualDesktop::killSwitchRed); }), "Nothing is drawn");
        return compositor;
    }

    void expectChat() const
    {
        const Answer answer = client.post(chatPath, "{'model':'llama3','messages':[{'role':'user','content':'Hi'}]}");
        EXPECT_EQ(answer.json()["choices"][0]["message"]["content"], "Hello");
    }

    void expectChatToOutliveTheDisplay()
    {
        EXPECT_EQ(application->waitForExit(), 1);
        EXPECT_THAT(readFile(Paths::dataFolder() + "/messages.jsonl"), Holds("Hello"));
        application.reset();
    }
};

} // namespace

TEST_F(DesktopTest, IsWorkedFromTheTray)
{
    reader.emplace(*bus);
    const Tray tray(*bus);
    skipFirstRun();
    launch(5);
    VirtualDesktop::waitForFocus(mainWindow);

    const QPoint icon = trayIcon();
    const auto openPopover = [&] {
        // A click within moments of its closing counts as the one that closed it.
        require(waitUntil([&] {
                    VirtualDesktop::click(icon);
                    return waitUntil([] { return VirtualDesktop::hasWindow(popover); }, 5s);
                }),
                "The popover does not open");
        VirtualDesktop::waitForFocus(popover);
    };
    const auto chooseFromMenu = [&](const QString &item) {
        VirtualDesktop::click(icon, Qt::RightButton);
        // Nor does it expose the menu, which opens below the icon.
        VirtualDesktop::movePointer(icon + QPoint(30, 30));
        require(waitUntil(VirtualDesktop::isPointerOverWindow), "The menu does not open");
        const QStringList items{"VYR Base", "Open Dashboard", "Open Web Chat", "KILL SWITCH"};
        VirtualDesktop::xdotool(QStringList{"key", "Home"} + QStringList(items.indexOf(item), "Down") << "Return");
    };

    const QString inherited = client.post("/exec/shell", "{'command':'env'}").json()["stdout"].toString();
    EXPECT_THAT(inherited, Holds("DISPLAY=:"));
    for (const QString &variable : inherited.split(u'\n').filter(QRegularExpression("^(QT|QML|QSG)"))) {
        EXPECT_THAT(QProcess::systemEnvironment(), testing::Contains(variable));
    }

    openPopover();
    const QRect panel = reader->waitFor(popover).area;
    EXPECT_TRUE(VirtualDesktop::screen.contains(panel));
    EXPECT_LT((panel.topLeft() - icon).manhattanLength(), 50);
    VirtualDesktop::press("Escape");
    waitUntilClosed(popover);

    openPopover();
    click("Models");
    waitUntilClosed(popover);

    VirtualDesktop::waitForFocus(mainWindow);
    VirtualDesktop::press("ctrl+w");
    waitUntilClosed(mainWindow);
    EXPECT_EQ(client.get("/v1/models").status, 200);

    chooseFromMenu("KILL SWITCH");
    EXPECT_TRUE(levelBecomes(0));

    chooseFromMenu("VYR Base");
    click("2 — READ");
    EXPECT_TRUE(levelBecomes(2));
    click("KILL SWITCH", button);
    EXPECT_TRUE(levelBecomes(0));
    ASSERT_TRUE(waitUntil([&] { return !reader->find("KILL SWITCH", button); }));
    click("Open Dashboard", button);
    VirtualDesktop::waitForFocus(mainWindow);
    waitUntilClosed(popover);

    VirtualDesktop::press("ctrl+w");
    waitUntilClosed(mainWindow);
    chooseFromMenu("Open Dashboard");
    VirtualDesktop::waitForFocus(mainWindow);

    VirtualDesktop::press("ctrl+w");
    waitUntilClosed(mainWindow);
    EXPECT_EQ(Program(VYR_APPLICATION).waitForExit(), 0);
    VirtualDesktop::waitForFocus(mainWindow);

    openPopover();
    click("Quit", button);
    expectToHaveQuit();
}

TEST_F(DesktopTest, DrawsItsWindowUnderWaylandAndQuits)
{
    const auto compositor = launchUnderWayland();
    VirtualDesktop::press("ctrl+q");
    expectToHaveQuit();
}

TEST_F(DesktopTest, WritesWhatIsQueuedWhenTheCompositorGoesAway)
{
    const auto compositor = launchUnderWayland();
    expectChat();
    compositor->terminate();
    expectChatToOutliveTheDisplay();
}

TEST_F(DesktopTest, WritesWhatIsQueuedWhenTheXServerGoesAway)
{
    reader.emplace(*bus);
    const RealKeyring keyring(*bus);
    skipFirstRun();
    launch(1);
    client.token = secretTool({"lookup"}, "server.token");
    click("Settings");

    keyring.daemon.signal(SIGSTOP);
    type("OpenAI (GPT)", "key-o");
    // Once this click has had its effect, so have the keys before it.
    click("Home");
    reader->waitFor("KILL SWITCH");
    expectChat();
    desktop->end();
    EXPECT_TRUE(application->waitForOutput("The X11 connection broke"));
    keyring.daemon.signal(SIGCONT);

    expectChatToOutliveTheDisplay();
    EXPECT_EQ(secretTool({"lookup"}, "apikey.OPENAI_API_KEY"), "key-o");
}

TEST_F(DesktopTest, ATokenRegeneratedOnAFullDiskLeavesTheSecretsFileOnceThereIsRoom)
{
    const SmallDisk disk(Paths::dataFolder());
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    reader.emplace(*bus);
    skipFirstRun();
    launch(1);
    const Client old = client;
    // Until its start is over, the program makes and removes files here (the memory's database, the room kept beside
    // the secrets): a disk filled meanwhile has room again once they are done, and takes the new token at once.
    ASSERT_TRUE(application->waitForOutput("[MemoryIndex] Ready"));
    ASSERT_TRUE(waitUntil([] { return ReservedFile(Paths::dataFolder() + "/secrets.json.reserve").capacity() > 0; }));
    disk.fill();
    scrollTo("Regenerate");
    click("Regenerate");
    EXPECT_TRUE(waitUntil([&] { return old.get("/v1/sessions").status == 401; }));
    EXPECT_EQ(tokenInSecretsFile(), old.token);

    disk.makeRoom();
    EXPECT_TRUE(waitUntil([&] { return tokenInSecretsFile() != old.token; }));
    VirtualDesktop::press("ctrl+q");
    expectToHaveQuit();
    // Cleaned up, the room can bring back no revoked token.
    QFile::remove(Paths::dataFolder() + "/secrets.json.reserve");
    launch(1);
    EXPECT_EQ(old.get("/v1/sessions").status, 401);
    EXPECT_EQ(client.get("/v1/sessions").status, 200);
}

TEST_F(DesktopTest, LeadsANewcomerFromTheAgreementToAFirstChat)
{
    reader.emplace(*bus);
    const RealKeyring keyring(*bus);
    ollama->hold("/api/pull");

    launch();
    click("Decline");
    expectToHaveQuit();

    launch();
    VirtualDesktop::waitForFocus(mainWindow);
    reader->waitFor("Decline");
    VirtualDesktop::press("End");
    // Qt 6.4 does not say whether a button is enabled, and this one is once the end of the text has been drawn.
    const QPoint accept = reader->waitFor("Accept").area.center();
    ASSERT_TRUE(waitUntil([&] {
        VirtualDesktop::click(accept);
        return waitUntil([&] { return !reader->find("Accept"); }, 2s);
    }));

    QString page = "Your local inference gateway.\nPrivate. Powerful. Yours.";
    const auto turnPage = [&](const QString &label, const QString &nextPage) {
        click(label, button);
        reader->waitFor(nextPage);
        // The new page takes no clicks until the old one has slid out.
        require(waitUntil([&] { return !reader->find(page); }), page + " stays");
        page = nextPage;
    };
    turnPage("Get Started", "Install Ollama");
    reader->waitFor("Ollama detected!");
    turnPage("Continue", "Choose a Starting Model");
    click("llama3.2:3b");
    turnPage("Continue", "Set Access Level");
    EXPECT_TRUE(reader->waitFor("Level 1 — CHAT").isChecked);
    click("Level 2 — READ");
    EXPECT_TRUE(waitUntil([&] { return reader->waitFor("Level 2 — READ").isChecked; }));
    EXPECT_FALSE(reader->waitFor("Level 1 — CHAT").isChecked);
    turnPage("Continue", "Connect to cloud models like Claude, GPT, and Gemini.\n"
                         "Completely optional — skip if you only want local models.");
    type("Paste OpenAI API key", "key-o");
    turnPage("Next", "Text-to-Speech");
    type("Paste ElevenLabs API key", "key-e");
    turnPage("Next", "Gateway on port 4200");
    reader->waitFor("2 cloud keys configured");
    click("Launch VYR Base");

    EXPECT_EQ(ollama->waitFor("/api/pull").json()["name"], "llama3.2:3b");
    EXPECT_TRUE(levelBecomes(2));
    reader->waitFor("KILL SWITCH");
    scrollTo("Copy token");
    click("Copy token");
    ASSERT_TRUE(waitUntil([&] { return !(client.token = VirtualDesktop::clipboard()).isEmpty(); }));
    expectChat();
    click("Models");
    reader->waitFor("Pulling llama3.2:3b...");
    VirtualDesktop::press("ctrl+q");
    expectToHaveQuit();

    const Client owner = client;
    launch();
    reader->waitFor("KILL SWITCH");
    EXPECT_THAT(owner.get("/v1/models").body, Holds("gpt-4o"));
    EXPECT_EQ(secretTool({"lookup"}, "apikey.OPENAI_API_KEY"), "key-o");
    EXPECT_EQ(secretTool({"lookup"}, "apikey.ELEVENLABS_API_KEY"), "key-e");
    EXPECT_FALSE(QFile::exists(Paths::dataFolder() + "/secrets.json"));
    EXPECT_EQ(application->terminate(), 0);
}
