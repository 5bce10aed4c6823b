/*
 * Launches the program, sends it key presses through VirtualDesktop and reads back what it exposes
 * through ScreenReader. The program answers in its own time, so focus is polled with waitUntil and
 * not looked at once. A test first puts the stored preferences and fake answers it needs in place,
 * then launches, waits for the main window to have the focus, and only then presses keys, which go
 * to whatever has the focus. tabTo sets a starting point by name, and from there focusComesTo
 * follows where a key or a vanished control leads.
 */
#include "core/AppConfig.h"
#include "tests/support/DesktopFixture.h"

namespace {

using namespace std::chrono_literals;

/// The real program on a real desktop, worked by keyboard alone and heard as a screen reader hears it: the focus is
/// never lost, what comes on its own is said, and what can be clicked is big enough to hit.
class KeyboardTest : public DesktopFixture
{
protected:
    void SetUp() override
    {
        DesktopFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it is asked for here before
        // the bus is dereferenced.
        if (!IsSkipped()) {
            reader.emplace(*bus);
        }
    }

    /// Brings the focus to it as the Tab key does, which shows where it is.
    void tabTo(const QString &name, const QString &description = {}) const
    {
        // Looked up once: the moves below are about this very element, even if others share its
        // name.
        const ScreenReader::Element element = withDescription(name, description);
        require(reader->act(element, "SetFocus"), name + " takes no focus");
        require(waitUntil([&] { return isFocused(element); }), name + " is not focused");
        // SetFocus could also work on an element that Tab passes over. Leaving and coming back by
        // key proves that it is in the Tab order; this needs another stop before it.
        VirtualDesktop::press("shift+Tab");
        require(waitUntil([&] { return !isFocused(element); }), "Shift+Tab does not leave " + name);
        VirtualDesktop::press("Tab");
        require(waitUntil([&] { return isFocused(element); }), "Tab does not come back to " + name);
    }

    /// Waits for the focus to come to it; a description, if given, tells it from others of its name.
    [[nodiscard]] testing::AssertionResult focusComesTo(const QString &name, const QString &description = {}) const
    {
        // Overwritten at each poll, so on failure it holds what had the focus last, for the
        // message to name.
        std::optional<ScreenReader::Element> focused;
        if (waitUntil([&] {
                focused = focusedElement(*reader);
                return focused && focused->name == name
                    && (description.isEmpty() || focused->description == description);
            })) {
            return testing::AssertionSuccess();
        }
        if (!focused) {
            return testing::AssertionFailure() << "Nothing on the screen has the focus";
        }
        return testing::AssertionFailure()
            << "The focus is on " << focused->role.toStdString() << " \"" << focused->name.toStdString() << "\" ("
            << focused->description.toStdString() << ')';
    }

    /// Of the buttons, boxes and fields that lie within this screen or window.
    [[nodiscard]] testing::AssertionResult noTargetsOverlap(const ScreenReader::Element &screen) const
    {
        // Only what lies wholly inside counts, so a target scrolled partly out of view is left out
        // until a test scrolls to it. With fewer than two targets the check succeeds.
        const QRect within = screen.area;
        QList<ScreenReader::Element> targets;
        for (const ScreenReader::Element &element : reader->elements()) {
            if (element.isFocusable && QStringList{button, "check box", "text"}.contains(element.role)
                && within.contains(element.area)) {
                targets.append(element);
            }
        }
        for (qsizetype first = 0; first < targets.size(); ++first) {
            for (qsizetype second = first + 1; second < targets.size(); ++second) {
                // Touching is allowed: a box over pixels 0 to 23 and one that starts at 24 share
                // no pixel and do not intersect.
                if (targets[first].area.intersects(targets[second].area)) {
                    return testing::AssertionFailure()
                        << targets[first].name.toStdString() << " overlaps " << targets[second].name.toStdString();
                }
            }
        }
        return testing::AssertionSuccess();
    }

private:
    [[nodiscard]] ScreenReader::Element withDescription(const QString &name, const QString &description) const
    {
        std::optional<ScreenReader::Element> found;
        // The loop does not stop at a match, so when several elements fit, the last in the
        // reader's order is kept. Give a description where names repeat from row to row.
        const bool isThere = waitUntil([&] {
            for (const ScreenReader::Element &element : reader->elements()) {
                if (element.name == name && (description.isEmpty() || element.description == description)) {
                    found = element;
                }
            }
            return found.has_value();
        });
        require(isThere, "Cannot find " + name + " of " + description);
        return *found;
    }

    [[nodiscard]] bool isFocused(const ScreenReader::Element &element) const
    {
        const auto focused = focusedElement(*reader);
        // The path tells apart two rows whose buttons have the same name.
        return focused && focused->path == element.path;
    }
};

/// Where a pointer hits it, as big as a fingertip.
testing::AssertionResult isEasyToHit(const ScreenReader::Element &element)
{
    // Exactly 24 by 24 passes; 23 on either side fails.
    if (element.area.width() >= 24 && element.area.height() >= 24) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << element.name.toStdString() << " is " << element.area.width() << " by "
                                       << element.area.height();
}

} // namespace

TEST_F(KeyboardTest, HomeKeepsTheFocusWhenADeviceGoesAndSaysTheNewPairingCode)
{
    // Stored before the launch, so that the program starts with two rows to unpair.
    AppConfig::defaults().set(PreferenceKey::pairedDevices, R"([{"id":"A","name":"Ann's phone","pairedAt":100},
                                                                 {"id":"B","name":"Bob's tablet","pairedAt":200}])");
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);

    // To the device below, then to the button above the list, which still has the keyboard.
    scrollTo("Unpair");
    tabTo("Unpair", "Ann's phone");
    VirtualDesktop::press("space");
    EXPECT_TRUE(focusComesTo("Unpair", "Bob's tablet"));
    // Bob's is now the only row, so once it goes no other Unpair can take the focus.
    VirtualDesktop::press("space");
    EXPECT_TRUE(focusComesTo("Generate Code"));

    VirtualDesktop::press("space");
    // Asserted, because the next lines dereference the focused element.
    ASSERT_TRUE(focusComesTo("Cancel"));
    // Takes the last word and then compares the whole text: "Pairing code 123456" passes, a
    // further word would not. The same code must also be on the screen as a label of six
    // characters.
    const QString code = focusedElement(*reader)->description.section(' ', -1);
    EXPECT_EQ(focusedElement(*reader)->description, "Pairing code " + code);
    EXPECT_EQ(find(code, "label").name.size(), 6);
    // No Tab is lost on the button that went.
    VirtualDesktop::press("shift+Tab");
    EXPECT_TRUE(focusComesTo("Regenerate"));
    VirtualDesktop::press("Tab");
    EXPECT_TRUE(focusComesTo("Cancel"));
    VirtualDesktop::press("space");
    EXPECT_TRUE(focusComesTo("Generate Code"));
    VirtualDesktop::press("shift+Tab");
    EXPECT_TRUE(focusComesTo("Regenerate"));
}

TEST_F(KeyboardTest, HomeHasTargetsBigEnoughAndNamesItsSymbolsToTheKeyboard)
{
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);

    for (const QString &name : {"Web Chat", "Copy URL", "Copy API", "Generate Code"}) {
        // Scrolling comes first, as noTargetsOverlap sees only what lies inside the panel. Doing
        // it for each name checks the page at several positions.
        scrollTo(name);
        EXPECT_TRUE(isEasyToHit(find(name, button)));
        EXPECT_TRUE(noTargetsOverlap(find("Home", "panel"))) << name.toStdString();
    }

    // A symbol alone says what it does to the keyboard as it does to the pointer.
    tabTo("Copy token");
    EXPECT_TRUE(find("Copy token", "label").isNamed);

    tabTo("Generate Code");
    VirtualDesktop::press("space");
    ASSERT_TRUE(focusComesTo("Cancel"));
    // Cancel comes up only once a code is generated, so it is measured here and not in the loop.
    EXPECT_TRUE(isEasyToHit(find("Cancel", button)));
}

TEST_F(KeyboardTest, ModelsKeepTheFocusInTheListWhenAModelIsDeleted)
{
    ollama->on("/api/tags", 200, FakeAnswers::tags({"llama3", "mistral:7b", "qwen2.5:7b"}));
    ollama->on("/api/delete", 200, {});
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);
    ASSERT_TRUE(reader->act(find("Models"), "Press"));

    tabTo("Delete model", "mistral:7b");
    // Changed after the row has the focus and before the key deletes it. Earlier, a refresh could
    // take the row away first; later, the program could still read the old list.
    ollama->on("/api/tags", 200, FakeAnswers::tags({"llama3", "qwen2.5:7b"}));
    VirtualDesktop::press("space");
    // qwen2.5:7b moves up from third place to second, where mistral:7b stood, so the focus keeps
    // its position in the list.
    EXPECT_TRUE(focusComesTo("Delete model", "qwen2.5:7b"));
    // The last row goes to the one before it.
    ollama->on("/api/tags", 200, FakeAnswers::tags({"llama3"}));
    VirtualDesktop::press("space");
    EXPECT_TRUE(focusComesTo("Delete model", "llama3"));
}

TEST_F(KeyboardTest, SettingsKeepTheFocusInTheListAndHaveTargetsBigEnough)
{
    AppConfig::defaults().set(PreferenceKey::sandboxPaths, QStringList{"~/Projects", "~/Notes"});
    AppConfig::defaults().set(PreferenceKey::systemPromptEnabled, true);
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);
    ASSERT_TRUE(reader->act(find("Settings"), "Press"));

    // The role tells a field or box from a label with the same text. Overlaps are looked for anew
    // after each scroll, since other targets may have come into view.
    const auto expectEasyToHit = [&](const std::initializer_list<std::pair<QString, QString>> &targets) {
        for (const auto &[name, role] : targets) {
            scrollTo(name);
            EXPECT_TRUE(isEasyToHit(find(name, role)));
            EXPECT_TRUE(noTargetsOverlap(find("Settings", "panel"))) << name.toStdString();
        }
    };
    expectEasyToHit({{"Port:", "text"}, {"Launch at login", "check box"}});

    // A new port, which the button that restarts the gateway applies and then goes with.
    tabTo("Port:");
    // Ctrl+A selects the old port, so the typed one replaces it. The type command of xdotool takes
    // all arguments after it as text, so it has to come last.
    VirtualDesktop::xdotool({"key", "ctrl+a", "type", "4201"});
    VirtualDesktop::press("Return");
    EXPECT_TRUE(isEasyToHit(find("Restart Now", button)));
    // Return leaves the focus in the field, from where one Tab reaches the button.
    VirtualDesktop::press("Tab");
    ASSERT_TRUE(focusComesTo("Restart Now"));
    VirtualDesktop::press("space");
    EXPECT_TRUE(focusComesTo("Port:"));

    expectEasyToHit({{"Anthropic (Claude)", "text"}, {"Enable Telegram", "check box"}});
    scrollTo("Remove path");
    tabTo("Remove path", "~/Projects");
    VirtualDesktop::press("space");
    EXPECT_TRUE(focusComesTo("Remove path", "~/Notes"));
    // With both paths gone, the focus has to leave the list for the field that adds one.
    VirtualDesktop::press("space");
    EXPECT_TRUE(focusComesTo("Add path..."));

    expectEasyToHit({{"Add path...", "text"},
                     {"Inject system prompt into all conversations", "check box"},
                     {"Concise", button},
                     {"VYR", button},
                     {"Export", button},
                     {"Clear All", button}});
}

TEST_F(KeyboardTest, ThePopoverKeepsTheFocusAfterTheKillSwitchAndHasTargetsBigEnough)
{
    // Made before the launch and kept until the test ends, so that the program has a tray for its
    // icon all the while.
    const Tray tray(*bus);
    skipFirstRun();
    launch(2);
    VirtualDesktop::waitForFocus(mainWindow);

    const QPoint icon = trayIcon();
    constexpr auto popover = "VYR Base Menu";
    // A click may come before the icon answers, so the outer wait repeats it, but gives each click
    // five seconds to bring up the window.
    ASSERT_TRUE(waitUntil([&] {
        VirtualDesktop::click(icon);
        return waitUntil([&] { return VirtualDesktop::hasWindow(popover); }, 5s);
    }));
    VirtualDesktop::waitForFocus(popover);

    // Builds the names from "0 — OFF" to "5 — FULL"; a word's place in the list must equal its
    // level.
    for (int level = 0; level <= 5; ++level) {
        EXPECT_TRUE(isEasyToHit(
            find(QString::number(level) + " — " + QStringList{"OFF", "CHAT", "READ", "WRITE", "EXEC", "FULL"}[level])));
    }
    EXPECT_TRUE(isEasyToHit(find("Quit", button)));
    EXPECT_TRUE(noTargetsOverlap(find(popover)));

    tabTo("KILL SWITCH");
    VirtualDesktop::press("space");
    EXPECT_TRUE(levelBecomes(0));
    // Where the switch's effect is shown.
    EXPECT_TRUE(focusComesTo("0 — OFF"));
}

TEST_F(KeyboardTest, TheWizardSaysEachNewPageAndTheDashboardTakesTheFocus)
{
    // No skipFirstRun here, so the first-run pages come up.
    launch();
    VirtualDesktop::waitForFocus(mainWindow);
    VirtualDesktop::press("End");
    // Waits until Accept is enabled after End, as its being there is not enough to press it.
    ASSERT_TRUE(waitUntil([&] { return find("Accept", button).isEnabled; }));
    ASSERT_TRUE(reader->act(find("Accept", button), "Press"));

    ASSERT_TRUE(focusComesTo("Get Started", "Welcome to VYR Base"));
    VirtualDesktop::press("space");
    EXPECT_TRUE(focusComesTo("Continue", "Local Inference"));
    // Back to the first page, which has no Back button: the focus goes to the one that is left.
    VirtualDesktop::press("shift+Tab");
    ASSERT_TRUE(focusComesTo("Back", "Local Inference"));
    VirtualDesktop::press("space");
    EXPECT_TRUE(focusComesTo("Get Started", "Welcome to VYR Base"));

    // Three pages in a row have a button named Continue. Only the title in the description shows
    // that the page has turned; without it the check could pass on the old page before the key
    // took effect.
    const std::pair<QString, QString> pages[] = {
        {"Continue", "Local Inference"},
        {"Continue", "Starting Model"},
        {"Continue", "Access Level"},
        {"Skip — I'll do this later", "Cloud Providers"},
        {"Skip — I'll do this later", "Voice & Image"},
        {"Launch VYR Base", "GODSPEED"},
    };
    // Here button is the label and hides the role of that name. From the first page six presses
    // lead to GODSPEED, and one more leaves the wizard.
    for (const auto &[button, title] : pages) {
        VirtualDesktop::press("space");
        EXPECT_TRUE(focusComesTo(button, title));
    }
    VirtualDesktop::press("space");
    EXPECT_TRUE(focusComesTo("Home"));
}
