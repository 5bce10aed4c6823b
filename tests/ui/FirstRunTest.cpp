#include "core/Legal.h"
#include "tests/ui/ScreenFixture.h"

#include <QTest>

namespace {

class FirstRunTest : public ScreenFixture
{
protected:
    void openWizard()
    {
        AppConfig::defaults().apply(PreferenceKey::eulaAccepted, true);
        AppConfig::defaults().apply(PreferenceKey::eulaVersion, Legal::currentEULAVersion);
        state.setAccessLevel(AccessLevel::off);
        launch();
    }

    /// The next button has the keyboard from the start.
    void pressOnToTheDashboard()
    {
        for (int page = 0; page < 7 && !has("Home"); ++page) {
            screenshot("wizard-by-keyboard");
            press(Qt::Key_Space);
        }
        ASSERT_TRUE(shows("Home"));
    }
};

} // namespace

TEST_F(FirstRunTest, TheTwoFlagsChooseTheScreen)
{
    const std::tuple<bool, QString, bool, QString> cases[] = {
        {false, "", false, "License Agreement"},
        {false, Legal::currentEULAVersion, true, "License Agreement"},
        {true, Legal::currentEULAVersion, false, "Get Started"},
        {true, Legal::currentEULAVersion, true, "Home"},
        {true, "2025.01.01", true, "License Agreement"},
    };
    for (const auto &[accepted, version, completed, screen] : cases) {
        AppConfig::defaults().apply(PreferenceKey::eulaAccepted, accepted);
        AppConfig::defaults().apply(PreferenceKey::eulaVersion, version);
        AppConfig::defaults().apply(PreferenceKey::setupCompleted, completed);
        launch();
        EXPECT_TRUE(shows(screen));
    }

    // Whoever accepts a newer agreement is not sent through the wizard again.
    press(Qt::Key_End);
    ASSERT_TRUE(waitUntil([&] { return find("Accept").isEnabled(); }));
    click("Accept");
    EXPECT_TRUE(shows("Home"));
    EXPECT_TRUE(Legal::eulaAccepted());
}

TEST_F(FirstRunTest, TheAgreementIsAcceptedOnlyOnceItsEndHasBeenSeen)
{
    const std::function<void()> waysToScroll[] = {
        [&] { press(Qt::Key_PageDown); },
        [&] {
            const QPointF position = reach("Agreement");
            QWheelEvent wheel(position, position, {}, {0, -480}, {}, {}, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window, &wheel);
        },
        [&] {
            // The bar is named after what it scrolls.
            const QPoint bar = reach("Agreement", 1);
            QTest::mousePress(window, Qt::LeftButton, {}, bar - QPoint(0, 60));
            QTest::mouseMove(window, bar + QPoint(0, 200));
            QTest::mouseRelease(window, Qt::LeftButton, {}, bar + QPoint(0, 200));
        },
    };
    launch();
    screenshots("agreement");
    for (const auto &scroll : waysToScroll) {
        // A window that was closed starts afresh.
        press(Qt::Key_W, Qt::ControlModifier);
        ASSERT_FALSE(window->isVisible());
        app->activateMainWindow();
        click("Accept");
        EXPECT_FALSE(find("Accept").isEnabled());
        EXPECT_FALSE(Legal::eulaAccepted());

        click("Agreement");
        scroll();
        scroll();
        EXPECT_TRUE(waitUntil([&] { return find("Accept").isEnabled(); }));
    }
    click("Agreement");
    press(Qt::Key_Home);
    click("Accept");
    EXPECT_TRUE(shows("Get Started"));
    EXPECT_TRUE(Legal::eulaAccepted());
}

TEST_F(FirstRunTest, TheWizardAppliesItsChoicesAtTheEnd)
{
    ollama.hold("/api/pull");
    openWizard();
    window->resize(smallestSize);
    const auto leave = [&](const QString &page, const QString &button) {
        screenshots("wizard-" + page);
        window->resize(smallestSize);
        EXPECT_LT(reach(button).y(), smallestSize.height() - 28);
        click(button);
    };
    leave("0-welcome", "Get Started");

    ollama.on("/api/tags", 200, FakeAnswers::tags({"mistral:latest"}));
    click("Check for Ollama");
    EXPECT_TRUE(shows("Ollama detected!"));
    leave("1-ollama", "Continue");

    click("mistral:7b");
    leave("2-models", "Continue");

    click("Level 3 — WRITE");
    EXPECT_EQ(names().filter("They still cannot run programs").size(), 1);
    leave("3-security", "Continue");

    click("What is an API key? What does it cost?");
    type("Paste Google API key", "key-g");
    type("Paste OpenAI API key", "key-o");
    EXPECT_THAT(names().filter("Get a key"), testing::ElementsAre("Get a key → console.anthropic.com/settings/keys"));
    EXPECT_EQ(names().filter("your desktop's keyring").size(), 2);
    leave("4-keys", "Next");

    type("Paste ElevenLabs API key", "key-e");
    EXPECT_TRUE(shows("Ready — ElevenLabs"));
    click("Back");
    EXPECT_TRUE(shows("Is it safe to paste here?"));
    click("Next");
    leave("5-voice", "Next");

    EXPECT_TRUE(shows("Access level: WRITE"));
    EXPECT_TRUE(shows("3 cloud keys configured"));
    EXPECT_EQ(secrets().items.value("apikey.ELEVENLABS_API_KEY"), "key-e");
    EXPECT_EQ(state.accessLevel(), AccessLevel::off);
    EXPECT_FALSE(AppConfig::defaults().boolean(PreferenceKey::setupCompleted));
    leave("6-ready", "Launch VYR Base");

    click("Models");
    EXPECT_TRUE(shows("Pulling mistral:7b..."));
    EXPECT_EQ(ollama.waitFor("/api/pull").json()["name"], "mistral:7b");
    EXPECT_EQ(state.accessLevel(), AccessLevel::writeFiles);
    EXPECT_TRUE(AppConfig::defaults().boolean(PreferenceKey::setupCompleted));
}

TEST_F(FirstRunTest, NothingIsPulledThatIsUnwantedOutOfReachOrThere)
{
    const std::tuple<bool, bool, QStringList> cases[] = {
        {true, true, {}}, {false, false, {}}, {false, true, {"qwen2.5:7b"}}};
    ollama.hold("/api/pull");
    for (const auto &[cloudOnly, running, models] : cases) {
        state.setOllamaRunning(running);
        state.setOllamaModels(models);
        AppConfig::defaults().apply(PreferenceKey::setupCompleted, false);
        openWizard();
        if (cloudOnly) {
            click("Get Started");
            click("I only want cloud models — skip local setup");
            EXPECT_TRUE(shows("You can install Ollama later from Settings → Models"));
            click("Skip — cloud only");
            EXPECT_TRUE(shows("Set Access Level"));
        }
        pressOnToTheDashboard();
        EXPECT_EQ(state.accessLevel(), AccessLevel::chatOnly);
        EXPECT_EQ(state.pullingModel(), "");
    }
}
