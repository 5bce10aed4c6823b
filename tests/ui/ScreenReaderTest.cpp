#include "core/AppConfig.h"
#include "tests/support/DesktopFixture.h"
#include "tests/support/Orca.h"

#include <QTcpServer>

#include <unistd.h>

#include <csignal>

namespace {

const QString promptField = "Enter a system prompt that will be prepended to every conversation...";

/// Pasted into the system prompt: emoji beyond the first plane, a blank line and a final break. 55 characters, 58
/// UTF-16 units.
const QString pasted = QString::fromUtf8("first line\nsmile 😀😀 and 👍 end of line two\n\nfourth line\n");

/// The real program on a real desktop, heard as a screen reader hears it: what it says of each control must be what
/// the eye sees, and its actions must do what a click does.
class ScreenReaderTest : public DesktopFixture
{
protected:
    void SetUp() override
    {
        DesktopFixture::SetUp();
        if (!IsSkipped()) {
            reader.emplace(*bus);
        }
    }

    /// Asks for it, as assistive technology does, without the pointer.
    void press(const QString &name, const QString &role = {}) const
    {
        require(reader->act(find(name, role), "Press"), name + " cannot be pressed");
    }

    /// Moves the keyboard there, and waits for it to be there.
    void focus(const QString &name, const QString &role = {}) const
    {
        require(reader->act(find(name, role), "SetFocus"), name + " cannot take the focus");
        require(becomes(name, [](const auto &element) { return element.isFocused; }, role), name + " gets no focus");
    }

    /// Types a secret into the field, and says what the field tells of it.
    testing::AssertionResult keepsSecret(const QString &field, const QString &secret) const
    {
        focus(field, "text");
        VirtualDesktop::xdotool({"type", "--delay", "0", secret});
        const QString mask(secret.size(), u'•');
        if (!waitUntil([&] { return reader->text(find(field, "text")) == mask; })) {
            return testing::AssertionFailure()
                << field.toStdString() << " says " << reader->text(find(field, "text")).toStdString();
        }
        return toldAsMask(field, secret);
    }

    /// Whether all that the field tells of it is the mask the screen shows.
    testing::AssertionResult toldAsMask(const QString &field, const QString &secret) const
    {
        const ScreenReader::Element element = find(field, "text");
        const QString mask(secret.size(), u'•');
        const QStringList told{element.name, element.description, reader->text(element), reader->firstLine(element)};
        if (!element.isPassword || !element.isNamed || told.join(u'|').contains(secret) || reader->text(element) != mask
            || reader->firstLine(element) != mask) {
            return testing::AssertionFailure() << field.toStdString() << " tells " << told.join(u'|').toStdString();
        }
        return testing::AssertionSuccess();
    }

    /// Whether it answers every question a screen reader asks of its text at once, within the text, and of a
    /// secret with nothing but the mask.
    [[nodiscard]] testing::AssertionResult answersAtOnce(const ScreenReader::Element &element,
                                                         bool isSecret = false) const
    {
        const QString text = reader->text(element);
        // AT-SPI counts characters, not UTF-16 units.
        const QList<uint> characters = text.toUcs4();
        const int length = int(characters.size());
        const auto failure = [&](const QString &question) {
            return testing::AssertionFailure() << element.name.toStdString() << " holding \""
                                               << text.left(40).toStdString() << "\": " << question.toStdString();
        };
        constexpr uint lastBoundary = 6;
        for (const char *method : {"GetTextAtOffset", "GetTextBeforeOffset", "GetTextAfterOffset"}) {
            for (uint boundary = 0; boundary <= lastBoundary; ++boundary) {
                for (const int offset : {0, length / 2, length, -1, length + 1}) {
                    const QString question = QString("%1(%2, %3)").arg(method).arg(offset).arg(boundary);
                    const auto piece = reader->textPiece(element, method, offset, boundary);
                    if (!piece) {
                        return failure(question + " never answers");
                    }
                    if (piece->start < 0 || piece->start > piece->end || piece->end > length
                        || piece->text
                               != QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData())
                                                        + piece->start,
                                                    piece->end - piece->start)) {
                        return failure(question + QString(" answers %1..%2").arg(piece->start).arg(piece->end));
                    }
                    if (isSecret && piece->text.count(u'•') != piece->text.size()) {
                        return failure(question + " tells more than the mask");
                    }
                }
            }
        }
        if (reader->textProperty(element, "CharacterCount") != length) {
            return failure("CharacterCount is not the number of characters");
        }
        // One run of the same attributes throughout, or a screen reader drops the text.
        for (const int offset : {0, length / 2}) {
            if (reader->attributeRun(element, offset) != std::pair{0, length}) {
                return failure(QString("GetAttributeRun(%1) is not the whole text").arg(offset));
            }
        }
        return testing::AssertionSuccess();
    }

    /// The agreement, or whatever label says most.
    [[nodiscard]] ScreenReader::Element longestLabel() const
    {
        std::optional<ScreenReader::Element> longest;
        for (const ScreenReader::Element &element : reader->elements()) {
            if (element.role == "label" && (!longest || element.name.size() > longest->name.size())) {
                longest = element;
            }
        }
        return longest.value();
    }

    /// The choices among these names, and which of them is chosen.
    [[nodiscard]] QString choices(const QStringList &names, const QString &role = "radio button") const
    {
        QStringList heard;
        for (const QString &name : names) {
            const ScreenReader::Element choice = find(name, role);
            heard.append(choice.isChecked ? '(' + name + ')' : name);
        }
        return heard.join(u' ');
    }

    /// Presses it, and waits for the page that it leads to.
    void pressFor(const QString &label, const QString &nextPage) const
    {
        press(label, button);
        find(nextPage);
    }

    /// From the agreement, read to its end and accepted, through the wizard to its page of provider keys.
    void walkToTheCloudKeys() const
    {
        VirtualDesktop::press("End");
        require(
            becomes("Accept", [](const auto &accept) { return accept.isEnabled; }, button), "Accept stays disabled");
        press("Accept", button);
        pressFor("Get Started", "Install Ollama");
        pressFor("Continue", "Choose a Starting Model");
        pressFor("Continue", "Set Access Level");
        pressFor("Continue", "Cloud Providers");
    }

    /// Presses each key in turn, and expects Orca to say this after it.
    void expectToHear(Orca &orca, std::initializer_list<std::pair<QString, QString>> steps) const
    {
        for (const auto &[keys, said] : steps) {
            orca.mark();
            VirtualDesktop::press(keys);
            EXPECT_TRUE(orca.hears(said)) << keys.toStdString() << ": " << orca.heard().join(u' ').toStdString();
        }
    }

    /// Settings, with the system prompt in view that holds what was pasted.
    void showThePastedPrompt()
    {
        skipFirstRun();
        AppConfig::defaults().set(PreferenceKey::systemPromptEnabled, true);
        AppConfig::defaults().set(PreferenceKey::systemPrompt, pasted);
        launch(1);
        VirtualDesktop::waitForFocus(mainWindow);
        press("Settings");
        scrollTo(promptField);
    }

    /// Where the character at this offset is on the screen, and which character a screen reader finds at its middle.
    [[nodiscard]] std::pair<QRect, QString> whereIs(const ScreenReader::Element &element, int offset) const
    {
        constexpr uint onTheScreen = 0;
        const QVariantList box = reader->askText(element, "GetCharacterExtents", {offset, onTheScreen});
        if (box.size() != 4) {
            return {};
        }
        const QRect area(box.at(0).toInt(), box.at(1).toInt(), box.at(2).toInt(), box.at(3).toInt());
        const QVariantList found =
            reader->askText(element, "GetOffsetAtPoint", {area.center().x(), area.center().y(), onTheScreen});
        return {area, found.value(0).toString()};
    }

    /// Waits until what is said of it holds.
    [[nodiscard]] bool becomes(const QString &name, const std::function<bool(const ScreenReader::Element &)> &holds,
                               const QString &role = {}) const
    {
        return waitUntil([&] {
            const auto element = reader->find(name, role);
            return element && holds(*element);
        });
    }
};

bool isEnabled(const ScreenReader::Element &element)
{
    return element.isEnabled;
}

bool isDisabled(const ScreenReader::Element &element)
{
    return !element.isEnabled;
}

/// An answer over AT-SPI, to read.
std::string told(const QVariantList &answer)
{
    QStringList parts;
    for (const QVariant &part : answer) {
        parts.append(part.toString());
    }
    return ('{' + parts.join(u'|') + '}').toStdString();
}

/// Where a pointer hits it, as big as a fingertip.
testing::AssertionResult isEasyToHit(const ScreenReader::Element &element)
{
    if (element.area.width() >= 24 && element.area.height() >= 24) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << element.name.toStdString() << " is " << element.area.width() << " by "
                                       << element.area.height();
}

} // namespace

TEST_F(ScreenReaderTest, HearsTheAccessControlAsASliderAndTheSphereAsTheKillSwitch)
{
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);

    const ScreenReader::Element slider = find("Access level", "slider");
    EXPECT_EQ(slider.value, (std::array<double, 3>{1, 0, 5}));
    EXPECT_EQ(slider.description, "CHAT");
    EXPECT_TRUE(find("Kill switch", button).isEnabled);
    // The sphere's level as it reads, and not its digit alone.
    find("1 CHAT", "label");
    EXPECT_FALSE(reader->find("1"));

    // A value set from outside goes where the keys would take it.
    ASSERT_TRUE(reader->setValue(slider, 3));
    EXPECT_TRUE(levelBecomes(3));
    find("3 WRITE", "label");
    ASSERT_TRUE(reader->setValue(slider, 5));
    EXPECT_TRUE(find("Enable Full Access?", "dialog").isNamed);
    VirtualDesktop::press("Escape");
    ASSERT_TRUE(waitUntil([&] { return !reader->find("Enable Full Access?", "dialog"); }));
    EXPECT_TRUE(levelBecomes(3));
    ASSERT_TRUE(reader->setValue(slider, 1));
    EXPECT_TRUE(levelBecomes(1));

    ASSERT_TRUE(reader->act(slider, "SetFocus"));
    VirtualDesktop::press("Right");
    EXPECT_TRUE(levelBecomes(2));
    EXPECT_TRUE(becomes("Access level", [](const auto &slider) { return slider.value.value()[0] == 2; }));
    EXPECT_EQ(find("Access level", "slider").description, "READ");
    // Full access only through the alert.
    VirtualDesktop::press("End");
    EXPECT_TRUE(find("Enable Full Access?", "dialog").isNamed);
    VirtualDesktop::press("Escape");
    ASSERT_TRUE(waitUntil([&] { return !reader->find("Enable Full Access?", "dialog"); }));
    EXPECT_TRUE(levelBecomes(2));
    VirtualDesktop::press("Home");
    EXPECT_TRUE(levelBecomes(0));
    find("Connect", button);

    // Back to where the last kill switch found it.
    press("Connect", button);
    EXPECT_TRUE(levelBecomes(1));
    find("Kill switch", button);
}

TEST_F(ScreenReaderTest, NamesAndStatesEveryControlOfTheDashboard)
{
    AppConfig::defaults().set(PreferenceKey::sandboxPaths, QStringList{"~/Projects"});
    AppConfig::defaults().set(PreferenceKey::pairedDevices,
                              R"([{"id":"A","name":"Ann's phone","pairedAt":100,"token":"token-a"}])");
    skipFirstRun();
    launch(1);

    scrollTo("Gateway: OK");
    const ScreenReader::Element gateway = find("Gateway: OK", "label");
    EXPECT_EQ(gateway.description, "Listening on port 4200");
    EXPECT_TRUE(find("Embeddings: Warning", "label").isNamed);
    const ScreenReader::Element home = find("Home", "panel");
    EXPECT_TRUE(home.isFocusable);
    for (const ScreenReader::Element &element : reader->elements()) {
        EXPECT_TRUE(!element.isFocusable || element.isNamed) << element.role.toStdString();
        // A label is read, not visited.
        if (element.role == "label") {
            EXPECT_FALSE(element.isFocusable) << element.name.toStdString();
            EXPECT_FALSE(reader->act(element, "SetFocus")) << element.name.toStdString();
        }
    }
    // How far down, in percent.
    const std::array<double, 3> scrolled = find("Home", "scroll bar").value.value();
    EXPECT_GT(scrolled[0], 0);
    EXPECT_EQ(scrolled[2], 100);

    // A value is named by what it is, and reads as it shows.
    for (const auto &[label, value] : {std::pair{"Address", "127.0.0.1:4200"}, {"Level", "1 — CHAT"}}) {
        scrollTo(label);
        EXPECT_EQ(reader->text(find(label, "text")), value);
    }
    EXPECT_FALSE(reader->find("127.0.0.1:4200"));

    for (const QString &name : {"Refresh", "Copy token", "Regenerate", "Unpair"}) {
        scrollTo(name);
        EXPECT_TRUE(isEasyToHit(find(name, button)));
    }
    EXPECT_FALSE(find("Copy token", button).area.intersects(find("Regenerate", button).area));

    press("Security");
    EXPECT_TRUE(becomes("FULL", isDisabled, "radio button"));
    EXPECT_TRUE(find("WRITE", "radio button").isEnabled);
    EXPECT_TRUE(find("Security", "panel").isNamed);

    press("Models");
    EXPECT_TRUE(becomes("Pull", isDisabled, button));
    press("Install Guide");
    EXPECT_TRUE(find("Install Your Own LLM", "dialog").isNamed);
    EXPECT_TRUE(find("Instructions", "panel").isNamed);
    // Nothing behind the sheet can be used meanwhile, and nothing there is heard.
    EXPECT_TRUE(find("Install Your Own LLM", "dialog").isModal);
    EXPECT_FALSE(reader->find("Models", "page tab"));
    EXPECT_TRUE(find("Instructions", "scroll bar").value);
    press("Close");
    ASSERT_TRUE(waitUntil([&] { return !reader->find("Install Your Own LLM", "dialog"); }));

    press("Settings");
    for (const QString &label : {"Anthropic (Claude)", "OpenAI (GPT)", "Google (Gemini)", "ElevenLabs"}) {
        const ScreenReader::Element field = find(label, "text");
        EXPECT_TRUE(field.isNamed) << label.toStdString();
        EXPECT_EQ(field.description, "API Key");
    }
    scrollTo("Enable Telegram");
    press("Enable Telegram", "check box");
    EXPECT_TRUE(becomes("Enable Telegram", [](const auto &box) { return box.isChecked; }));
    scrollTo("Bot Token:");
    EXPECT_TRUE(find("Bot Token:", "text").isNamed);
    scrollTo("Remove path");
    EXPECT_TRUE(isEasyToHit(find("Remove path", button)));
}

TEST_F(ScreenReaderTest, TellsWhatCannotBeUsedUntilTheGatewayListens)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, client.port));
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);

    for (const QString &name : {"Web Chat", "Copy URL", "Copy API", "Generate Code"}) {
        scrollTo(name);
        EXPECT_TRUE(becomes(name, isDisabled, button)) << name.toStdString();
        // Pressed all the same, it answers that nothing was done.
        EXPECT_FALSE(reader->act(find(name, button), "Press")) << name.toStdString();
    }

    press("Settings");
    squatter.close();
    // A port that was taken is worth another try.
    VirtualDesktop::click(find("Port:", "text").area.center());
    VirtualDesktop::press("Return");
    press("Restart Now", button);
    EXPECT_TRUE(levelBecomes(1));
    press("Home");
    scrollTo("Web Chat");
    EXPECT_TRUE(becomes("Web Chat", isEnabled, button));
    EXPECT_TRUE(becomes("Copy API", isEnabled, button));
}

TEST_F(ScreenReaderTest, LeadsANewcomerThroughTheFirstRunWithoutThePointer)
{
    launch();
    VirtualDesktop::waitForFocus(mainWindow);
    EXPECT_TRUE(find("Agreement", "panel").isNamed);
    EXPECT_TRUE(find("Accept", button).isNamed);
    EXPECT_FALSE(find("Accept", button).isEnabled);
    VirtualDesktop::press("End");
    ASSERT_TRUE(becomes("Accept", isEnabled, button));

    press("Accept", button);
    QString page = "Your local inference gateway.\nPrivate. Powerful. Yours.";
    find(page);
    const auto turnPage = [&](const QString &label, const QString &nextPage) {
        press(label, button);
        find(nextPage);
        require(waitUntil([&] { return !reader->find(page); }), page + " stays");
        page = nextPage;
    };
    turnPage("Get Started", "Install Ollama");
    find("Ollama detected!");
    turnPage("Continue", "Choose a Starting Model");
    turnPage("Continue", "Set Access Level");
    turnPage("Continue", "Cloud Providers");
    EXPECT_TRUE(find("Cloud Providers", "panel").isNamed);
    for (const QString &provider : {"Anthropic", "OpenAI", "Google"}) {
        EXPECT_TRUE(find("Paste " + provider + " API key", "text").isNamed) << provider.toStdString();
    }
}

TEST_F(ScreenReaderTest, ReadsOutNoSecretButTheMaskThatTheScreenShows)
{
    launch();
    VirtualDesktop::waitForFocus(mainWindow);
    walkToTheCloudKeys();
    const std::pair<QString, QString> wizardKeys[] = {
        {"Paste Anthropic API key", "sk-ant-wizard"},
        {"Paste OpenAI API key", "sk-openai-wizard"},
        {"Paste Google API key", "google-wizard"},
    };
    for (const auto &[field, secret] : wizardKeys) {
        EXPECT_TRUE(keepsSecret(field, secret));
    }
    pressFor("Next", "Paste ElevenLabs API key");
    EXPECT_TRUE(keepsSecret("Paste ElevenLabs API key", "eleven-wizard"));
    pressFor("Next", "Launch VYR Base");
    pressFor("Launch VYR Base", "Home");

    press("Settings");
    const std::pair<QString, QString> settingsKeys[] = {
        {"Anthropic (Claude)", "sk-ant-wizard"},
        {"OpenAI (GPT)", "sk-openai-wizard"},
        {"Google (Gemini)", "google-wizard"},
        {"ElevenLabs", "eleven-wizard"},
    };
    for (const auto &[field, secret] : settingsKeys) {
        EXPECT_TRUE(toldAsMask(field, secret));
    }
    scrollTo("Enable Telegram");
    press("Enable Telegram", "check box");
    scrollTo("Bot Token:");
    EXPECT_TRUE(keepsSecret("Bot Token:", "123456:telegram-token"));
}

TEST_F(ScreenReaderTest, HearsTheDashboardsChoicesAsTabsAndRadioButtons)
{
    const Tray tray(*bus);
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);

    const QStringList tabs{"Home", "Models", "Sessions", "Security", "Settings"};
    find("", "page tab list");
    const auto selectedTabs = [&] {
        QStringList selected;
        for (const QString &tab : tabs) {
            if (find(tab, "page tab").isSelected) {
                selected.append(tab);
            }
        }
        return selected;
    };
    EXPECT_EQ(selectedTabs(), QStringList{"Home"});
    focus("Home", "page tab");
    VirtualDesktop::press("Down");
    EXPECT_TRUE(becomes("Models", [](const auto &tab) { return tab.isSelected && tab.isFocused; }, "page tab"));
    find("Models", "panel");
    VirtualDesktop::press("Down");
    VirtualDesktop::press("Down");
    find("Security", "panel");
    EXPECT_EQ(selectedTabs(), QStringList{"Security"});

    const QStringList levels{"OFF", "CHAT", "READ", "WRITE", "EXEC", "FULL"};
    EXPECT_EQ(choices(levels), "OFF (CHAT) READ WRITE EXEC FULL");
    focus("CHAT", "radio button");
    VirtualDesktop::press("Down");
    EXPECT_TRUE(levelBecomes(2));
    EXPECT_TRUE(becomes("READ", [](const auto &row) { return row.isChecked && row.isFocused; }, "radio button"));
    // Full access is not one of the choices here: the arrows stop before it.
    VirtualDesktop::press("Down");
    VirtualDesktop::press("Down");
    VirtualDesktop::press("Down");
    EXPECT_TRUE(becomes("EXEC", [](const auto &row) { return row.isChecked && row.isFocused; }, "radio button"));
    EXPECT_TRUE(levelBecomes(4));
    EXPECT_EQ(choices(levels), "OFF CHAT READ WRITE (EXEC) FULL");

    const QPoint icon = trayIcon();
    VirtualDesktop::click(icon);
    VirtualDesktop::waitForFocus("VYR Base Menu");
    const QStringList dots{"0 — OFF", "1 — CHAT", "2 — READ", "3 — WRITE", "4 — EXEC", "5 — FULL"};
    EXPECT_EQ(choices(dots), "0 — OFF 1 — CHAT 2 — READ 3 — WRITE (4 — EXEC) 5 — FULL");
    focus("4 — EXEC", "radio button");
    VirtualDesktop::press("Left");
    EXPECT_TRUE(levelBecomes(3));
    EXPECT_TRUE(becomes("3 — WRITE", [](const auto &dot) { return dot.isChecked && dot.isFocused; }, "radio button"));
}

TEST_F(ScreenReaderTest, TellsTheWizardsStepsAndHearsItsChoicesAsRadioButtons)
{
    launch();
    VirtualDesktop::waitForFocus(mainWindow);
    const ScreenReader::Element accept = find("Accept", button);
    EXPECT_EQ(accept.description, "Read the agreement to the end to accept it");
    EXPECT_FALSE(reader->act(accept, "Press"));
    VirtualDesktop::press("End");
    ASSERT_TRUE(becomes("Accept", isEnabled, button));
    EXPECT_EQ(find("Accept", button).description, "");
    press("Accept", button);
    pressFor("Get Started", "Install Ollama");

    find("Step 1 of 5: Local Inference, current", "label");
    pressFor("Continue", "Choose a Starting Model");
    find("Step 1 of 5: Local Inference, done", "label");
    find("Step 2 of 5: Starting Model, current", "label");
    find("Step 3 of 5: Access Level", "label");
    // The big number beside the title says nothing the step bar does not.
    EXPECT_FALSE(reader->find("2"));
    const QStringList models{"qwen2.5:7b", "llama3.2:3b", "llama3.1:8b", "mistral:7b"};
    EXPECT_EQ(choices(models), "(qwen2.5:7b) llama3.2:3b llama3.1:8b mistral:7b");
    ASSERT_TRUE(reader->act(find("qwen2.5:7b", "radio button"), "SetFocus"));
    VirtualDesktop::press("Down");
    EXPECT_TRUE(becomes("llama3.2:3b", [](const auto &row) { return row.isChecked && row.isFocused; }, "radio button"));
    VirtualDesktop::press("Up");
    VirtualDesktop::press("Up");
    EXPECT_TRUE(becomes("qwen2.5:7b", [](const auto &row) { return row.isChecked; }, "radio button"));
    EXPECT_EQ(choices(models), "(qwen2.5:7b) llama3.2:3b llama3.1:8b mistral:7b");

    pressFor("Continue", "Set Access Level");
    const QStringList levels{"Level 1 — CHAT", "Level 2 — READ", "Level 3 — WRITE"};
    EXPECT_EQ(choices(levels), "(Level 1 — CHAT) Level 2 — READ Level 3 — WRITE");
    press("Level 3 — WRITE", "radio button");
    EXPECT_TRUE(becomes("Level 3 — WRITE", [](const auto &row) { return row.isChecked; }, "radio button"));
    EXPECT_EQ(choices(levels), "Level 1 — CHAT Level 2 — READ (Level 3 — WRITE)");
}

TEST_F(ScreenReaderTest, TellsHowFarAPullHasCome)
{
    ollama->hold("/api/pull");
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);
    // Which meets the bar while it is hidden, as Orca may do anyway.
    Orca orca(*reader, Orca::Debugging::On);
    press("Models");
    scrollTo("Pull mistral:7b");
    focus("Pull mistral:7b", button);
    VirtualDesktop::press("space");
    FakeExchange &pull = ollama->waitFor("/api/pull");
    pull.beginStream();
    pull.write(R"({"total":400,"completed":100})"
               "\n");
    EXPECT_TRUE(becomes(
        "Pull progress", [](const auto &bar) { return bar.value == std::array<double, 3>{25, 0, 100}; },
        "progress bar"));
    // Also where the focus is not: the bar was hidden until the pull began.
    EXPECT_TRUE(orca.hears("25 percent.")) << orca.heard().join(u' ').toStdString();
    pull.endStream();
}

TEST_F(ScreenReaderTest, AnswersEveryQuestionOfEveryTextAtOnce)
{
    AppConfig::defaults().set(PreferenceKey::telegramEnabled, true);
    AppConfig::defaults().set(PreferenceKey::telegramChatId, "-100987654");
    // Long enough to wrap, in lines of its own, 10,000 characters of them, not all of one UTF-16 unit or written
    // from left to right.
    AppConfig::defaults().set(PreferenceKey::systemPromptEnabled, true);
    AppConfig::defaults().set(
        PreferenceKey::systemPrompt,
        QString::fromUtf8("Be brief 👍🏽. Answer in the language of the question, שלום, and say so when unsure. ")
                .repeated(119)
                .left(9985)
            + "\nSecond line.\n\n");
    launch();
    VirtualDesktop::waitForFocus(mainWindow);
    const ScreenReader::Element agreement = longestLabel();
    EXPECT_GT(agreement.name.size(), 1000);
    EXPECT_TRUE(answersAtOnce(agreement));

    walkToTheCloudKeys();
    const QString empty = "Paste OpenAI API key";
    EXPECT_TRUE(answersAtOnce(find(empty, "text"), true));
    ASSERT_TRUE(keepsSecret("Paste Anthropic API key", "sk-ant-wizard"));
    EXPECT_TRUE(answersAtOnce(find("Paste Anthropic API key", "text"), true));
    pressFor("Next", "Paste ElevenLabs API key");
    pressFor("Skip — I'll do this later", "Launch VYR Base");
    pressFor("Launch VYR Base", "Home");

    scrollTo("Address");
    EXPECT_TRUE(answersAtOnce(find("Address", "text")));
    press("Settings");
    EXPECT_TRUE(answersAtOnce(find("Port:", "text")));
    scrollTo("Chat ID:");
    EXPECT_TRUE(answersAtOnce(find("Chat ID:", "text")));
    scrollTo("Add path...");
    focus("Add path...", "text");
    VirtualDesktop::xdotool({"type", "--delay", "0", "~/Projects"});
    ASSERT_TRUE(waitUntil([&] { return reader->text(find("Add path...", "text")) == "~/Projects"; }));
    EXPECT_TRUE(answersAtOnce(find("Add path...", "text")));
    EXPECT_TRUE(answersAtOnce(find("SANDBOX PATHS", "label")));
    const QString &prompt = promptField;
    // The wheel would scroll the prompt rather than the page once it is there: the keyboard takes the page to it.
    ASSERT_TRUE(waitUntil([&] {
        VirtualDesktop::press("Tab");
        const auto focused = focusedElement(*reader);
        return focused && focused->name == prompt;
    }));
    EXPECT_TRUE(answersAtOnce(find(prompt, "text")));
    // A line is read as the screen shows it, wrapped.
    constexpr uint lineStart = 5;
    const auto line = reader->textPiece(find(prompt, "text"), "GetTextAtOffset", 0, lineStart);
    ASSERT_TRUE(line);
    EXPECT_GT(line->end, 20);
    EXPECT_LT(line->end, reader->text(find(prompt, "text")).toUcs4().indexOf(u'\n'));
}

TEST_F(ScreenReaderTest, OrcaSaysTheNewPairingCodeWhereTheFocusGoes)
{
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);
    Orca orca(*reader);

    scrollTo("Generate Code");
    focus("Generate Code", button);
    orca.waitToHear("Generate Code push button");
    orca.mark();
    VirtualDesktop::press("space");
    orca.waitToHear("Cancel push button");
    scrollTo("Cancel");
    const QString told = find("Cancel", button).description;
    ASSERT_THAT(told.toStdString(), testing::StartsWith("Pairing code "));
    EXPECT_THAT(orca.heard(), testing::Contains(told + '.'));
}

TEST_F(ScreenReaderTest, OrcaHearsThePageThatTheWizardsButtonsTurnTo)
{
    launch();
    VirtualDesktop::waitForFocus(mainWindow);
    VirtualDesktop::press("End");
    ASSERT_TRUE(becomes("Accept", isEnabled, button));
    press("Accept", button);
    focus("Get Started", button);
    Orca orca(*reader);

    // The focus stays on the button that was pressed, which now leads to another page.
    expectToHear(orca, {{"space", "Continue push button. Local Inference."},
                        {"space", "Continue push button. Starting Model."},
                        {"shift+Tab", "Back push button. Starting Model."},
                        {"space", "Back push button. Local Inference."}});
}

TEST_F(ScreenReaderTest, OrcaHearsTheLevelsByNameAndWhatTheKillSwitchBecomes)
{
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);
    Orca orca(*reader);

    focus("Access level", "slider");
    expectToHear(orca, {{"Right", "Access level slider 2. READ."},
                        {"Right", "Access level slider 3. WRITE."},
                        {"Home", "Access level slider 0. OFF."}});
    EXPECT_TRUE(levelBecomes(0));
    focus("CONNECT", button);
    expectToHear(orca, {{"space", "KILL SWITCH push button."}, {"space", "CONNECT push button."}});
    EXPECT_TRUE(levelBecomes(0));
}

TEST_F(ScreenReaderTest, OrcaHearsWhichRowTheButtonStandsForOnceARowGoes)
{
    AppConfig::defaults().set(PreferenceKey::sandboxPaths, QStringList{"~/Projects", "~/Music", "~/Notes"});
    AppConfig::defaults().set(PreferenceKey::pairedDevices, R"([{"id":"A","name":"Ann's phone","pairedAt":100},
                                                                 {"id":"B","name":"Bob's tablet","pairedAt":200},
                                                                 {"id":"C","name":"Cid's laptop","pairedAt":300}])");
    ollama->on("/api/tags", 200, FakeAnswers::tags({"llama3", "mistral:7b"}));
    ollama->on("/api/delete", 200, {});
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);
    Orca orca(*reader);

    // The first row, then the middle one: the same button now stands for the row that moved up.
    scrollTo("Unpair");
    focus("Unpair", button);
    expectToHear(orca,
                 {{"space", "Unpair push button. Bob's tablet."}, {"space", "Unpair push button. Cid's laptop."}});

    press("Models");
    focus("Delete model", button);
    ollama->on("/api/tags", 200, FakeAnswers::tags({"mistral:7b"}));
    expectToHear(orca, {{"space", "Delete model push button. mistral:7b."}});

    press("Settings");
    scrollTo("Remove path");
    focus("Remove path", button);
    expectToHear(orca, {{"space", "Remove path push button. ~/Music."}});
}

TEST_F(ScreenReaderTest, OrcaSaysWhatOpensAcceptAndWhenItOpens)
{
    launch();
    VirtualDesktop::waitForFocus(mainWindow);
    Orca orca(*reader);

    // Accept cannot take the focus yet, so the agreement, which has it, says what opens it.
    focus("Decline", button);
    expectToHear(orca, {{"shift+Tab", "Scroll to the end of the agreement, with End for instance, to accept it."},
                        {"End", "You can accept the agreement now."},
                        {"Tab", "Decline push button."},
                        {"Tab", "Accept push button."}});
}

TEST_F(ScreenReaderTest, OrcaSaysNothingOfTheNotificationThatGoesWithTheAgreement)
{
    launch();
    VirtualDesktop::waitForFocus(mainWindow);
    Orca orca(*reader);

    expectToHear(orca, {{"End", "You can accept the agreement now."},
                        {"Tab", "Decline push button."},
                        {"Tab", "Accept push button."}});
    orca.mark();
    VirtualDesktop::press("space");
    orca.waitToHear("Get Started push button. Welcome to VYR Base.");
    EXPECT_FALSE(orca.heard().join(u' ').contains("notification")) << orca.heard().join(u' ').toStdString();
    EXPECT_FALSE(reader->find("You can accept the agreement now"));
}

/// Orca's harness, which ends Orca with the test by a signal that must reach nothing else.
using OrcaHarnessInASession = ScreenReaderTest;

/// The part that would end its process group, which only the next test runs, in a session of its own.
TEST_F(OrcaHarnessInASession, EndsOnceOrcaHasEnded)
{
    if (::getpgrp() != ::getpid()) {
        GTEST_SKIP() << "Runs only in a process group of its own";
    }
    std::optional<Orca> orca(std::in_place, *reader);
    ASSERT_GT(orca->id(), 0);
    ::kill(orca->id(), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return orca->id() == 0; }));
    orca.reset();
}

TEST(OrcaHarness, SignalsNothingButARunningOrca)
{
    // A signal to the test's process group would end that test alone, where under CTest it would end CTest and every
    // test beside it.
    Program session("setsid", {"--wait", QCoreApplication::applicationFilePath(),
                               "--gtest_filter=OrcaHarnessInASession.EndsOnceOrcaHasEnded"});
    ASSERT_EQ(session.waitForExit(), 0) << session.output().toStdString();
    if (session.output().contains("[  SKIPPED ]")) {
        GTEST_SKIP() << session.output().toStdString();
    }
    EXPECT_THAT(session.output().toStdString(), testing::HasSubstr("[       OK ] OrcaHarnessInASession"));
}

TEST_F(ScreenReaderTest, OrcaSaysWhichTabIsSelected)
{
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);
    Orca orca(*reader);

    orca.waitToHear("Home page tab. selected.");
    orca.mark();
    focus("Models", "page tab");
    orca.waitToHear("Models page tab.");
    VirtualDesktop::press("shift+Tab");
    orca.waitToHear("Home page tab. selected.");
    // Of the tab that is not the current one, nothing.
    const QStringList heard = orca.heard();
    EXPECT_NE(heard.value(heard.indexOf("Models page tab.") + 1), "selected.") << heard.join(u' ').toStdString();
    expectToHear(orca, {{"Down", "Models page tab. selected."}});
}

TEST_F(ScreenReaderTest, OrcaSaysEachFieldsValueWhereTheFocusComes)
{
    skipFirstRun();
    launch(1);
    VirtualDesktop::waitForFocus(mainWindow);
    Orca orca(*reader);
    scrollTo("Address");
    focus("Address", "text");
    orca.waitToHear("Address read only text");
    orca.waitToHear("127.0.0.1:4200");

    press("Settings");
    orca.mark();
    focus("Settings", "page tab");
    orca.waitToHear("Settings page tab");
    VirtualDesktop::press("Tab");
    orca.waitToHear("Settings panel");
    VirtualDesktop::press("Tab");
    orca.waitToHear("Port: text");
    orca.waitToHear("4200");
    // A secret as the screen shows it, and nothing more.
    const QString secret = "sk-ant-heard";
    ASSERT_TRUE(keepsSecret("Anthropic (Claude)", secret));
    VirtualDesktop::press("shift+Tab");
    orca.mark();
    VirtualDesktop::press("Tab");
    orca.waitToHear("Anthropic (Claude) password text");
    orca.waitToHear(QString("%1 bullet characters").arg(secret.size()));
    // Where Orca asks for the word and the sentence at the caret, which once spun the window for ever.
    for (const char *key : {"Left", "Home", "ctrl+Right", "End"}) {
        VirtualDesktop::press(key);
    }

    press("Security");
    scrollTo("Max requests/minute:");
    orca.mark();
    focus("Max requests/minute:", "text");
    orca.waitToHear("Max requests/minute: text");
    orca.waitToHear("60");
    EXPECT_FALSE(orca.heard().join(u' ').contains("sk-ant"));
}

TEST_F(ScreenReaderTest, ReadsATextAsItStandsCountedInCharacters)
{
    showThePastedPrompt();
    const ScreenReader::Element prompt = find(promptField, "text");
    EXPECT_EQ(reader->text(prompt), pasted);
    EXPECT_EQ(reader->textProperty(prompt, "CharacterCount").toInt(), 55);

    constexpr uint character = 0, wordStart = 1, wordEnd = 2, lineStart = 5, lineEnd = 6, wordGranularity = 1;
    const struct {
        const char *method;
        QVariantList arguments;
        QVariantList answer;
    } questions[] = {
        {"GetTextAtOffset", {55, lineStart}, {"", 55, 55}},
        {"GetTextAtOffset", {11, lineStart}, {QString::fromUtf8("smile 😀😀 and 👍 end of line two\n"), 11, 42}},
        {"GetTextAtOffset", {42, lineStart}, {"\n", 42, 43}},
        {"GetTextBeforeOffset", {55, lineEnd}, {"\nfourth line", 42, 54}},
        {"GetTextAtOffset", {20, wordStart}, {QString::fromUtf8("and 👍 "), 20, 26}},
        {"GetTextAtOffset", {20, wordEnd}, {QString::fromUtf8(" 😀😀 and"), 16, 23}},
        {"GetStringAtOffset", {24, wordGranularity}, {QString::fromUtf8("and 👍 "), 20, 26}},
        {"GetTextAtOffset", {18, character}, {QString::fromUtf8("😀"), 18, 19}},
        {"GetText", {17, 20}, {QString::fromUtf8("😀😀 ")}},
        {"GetCharacterAtOffset", {24}, {0x1F44D}},
        {"GetCharacterAtOffset", {55}, {0}},
    };
    for (const auto &[method, arguments, answer] : questions) {
        EXPECT_EQ(told(reader->askText(prompt, method, arguments)), told(answer))
            << method << " " << arguments.value(0).toInt();
    }

    // The caret and the selection, both ways.
    EXPECT_EQ(told(reader->askText(prompt, "SetCaretOffset", {19})), "{true}");
    EXPECT_EQ(reader->textProperty(prompt, "CaretOffset").toInt(), 19);
    EXPECT_EQ(told(reader->askText(prompt, "GetTextAtOffset", {19, character})), "{ |19|20}");
    EXPECT_EQ(told(reader->askText(prompt, "SetSelection", {0, 17, 19})), "{true}");
    EXPECT_EQ(told(reader->askText(prompt, "GetSelection", {0})), "{17|19}");
    EXPECT_EQ(told(reader->askText(prompt, "RemoveSelection", {0})), "{true}");
    EXPECT_EQ(told(reader->askText(prompt, "GetNSelections", {})), "{0}");

    // Where a character is on the screen, and which is at a point.
    const auto [area, found] = whereIs(prompt, 20);
    EXPECT_GT(area.width(), 0);
    EXPECT_TRUE(prompt.area.contains(area.center())) << area.x() << ", " << area.y();
    EXPECT_EQ(found, "20");

    // A field of one line, typed into.
    press("Models");
    const QString typed = QString::fromUtf8("Café 😀👍🚀 naïve école");
    const QString modelField = "Model name (e.g. llama3.2:3b)";
    focus(modelField, "text");
    VirtualDesktop::setClipboard(typed);
    VirtualDesktop::press("ctrl+v");
    ASSERT_TRUE(waitUntil([&] { return reader->text(find(modelField, "text")) == typed; }))
        << reader->text(find(modelField, "text")).toStdString();
    const ScreenReader::Element model = find(modelField, "text");
    EXPECT_EQ(reader->textProperty(model, "CharacterCount").toInt(), 20);
    EXPECT_EQ(reader->textProperty(model, "CaretOffset").toInt(), 20);
    EXPECT_EQ(told(reader->askText(model, "GetTextAtOffset", {10, wordStart})), "{naïve |9|15}");
    EXPECT_EQ(whereIs(model, 10).second, "10");
}

TEST_F(ScreenReaderTest, OrcaReadsLinesAndWordsAsInAGtkTextView)
{
    showThePastedPrompt();
    focus(promptField, "text");
    Orca orca(*reader);
    expectToHear(orca, {{"ctrl+Home", "first line"},
                        {"Down", QString::fromUtf8("smile 😀😀 and 👍 end of line two")},
                        {"Down", "blank"},
                        {"Down", "fourth line"},
                        {"Down", "blank"},
                        {"Up", "fourth line"},
                        {"ctrl+End", "blank"}});

    scrollTo("Add path...");
    focus("Add path...", "text");
    VirtualDesktop::xdotool({"type", "--delay", "0", "alpha beta gamma delta"});
    ASSERT_TRUE(waitUntil([&] { return reader->text(find("Add path...", "text")) == "alpha beta gamma delta"; }));
    VirtualDesktop::press("Home");
    ASSERT_TRUE(waitUntil([&] { return reader->textProperty(find("Add path...", "text"), "CaretOffset") == 0; }));
    // Ctrl held as a hand holds it, until the move has been heard: Orca tells a move by word from a move by
    // character by the keys held when it hears of the move.
    VirtualDesktop::xdotool({"keydown", "ctrl"});
    expectToHear(orca, {{"Right", "alpha"}, {"Right", "beta"}, {"Right", "gamma"}});
    VirtualDesktop::xdotool({"keyup", "ctrl"});
}
