#include "core/AppConfig.h"
#include "core/AppState.h"
#include "core/KeychainManager.h"
#include "core/Legal.h"
#include "core/TelegramConfig.h"
#include "platform/Paths.h"
#include "platform/ReservedFile.h"
#include "platform/SecretStore.h"
#include "tests/support/Testing.h"

#include <QRegularExpression>

namespace {

using Items = QMap<QString, QString>;

void storeLegacySecrets()
{
    AppConfig::defaults().set("vyrServerToken", "old-token");
    AppConfig::defaults().set("vyrCloudAPIKeys",
                              QVariantMap{{"OPENAI_API_KEY", "old-key"}, {"OTHER", "x"}, {"EMPTY", ""}});
    AppConfig::defaults().set("vyrTelegramConfig", jsonText("{'botToken':'old-bot','chatId':'7','enabled':true}"));
}

void expectLegacySecretsGone()
{
    EXPECT_FALSE(AppConfig::defaults().value("vyrServerToken").isValid());
    EXPECT_FALSE(AppConfig::defaults().value("vyrCloudAPIKeys").isValid());
    EXPECT_EQ(AppConfig::defaults().value("vyrTelegramConfig").toByteArray(),
              jsonText("{'botToken':'','chatId':'7','enabled':true}"));
}

} // namespace

TEST(AppConfig, TokensAreUniqueAndURLSafe)
{
    QSet<QString> tokens;
    for (int i = 0; i < 200; ++i) {
        tokens << AppConfig::generateToken();
    }
    EXPECT_EQ(QStringList(tokens.values()).filter(QRegularExpression("^[A-Za-z0-9_-]{43}$")).size(), 200);
}

TEST(AppConfig, AKeptLevelOutOfRangeIsNotTaken)
{
    // Over the file as it is, as a damaged or forged room would hold it: read, it would raise "off" to level 1.
    writeFile(Paths::preferencesFile(), "[General]\nvyrAccessLevel=0\n");
    ReservedFile reserved(Paths::preferencesFile() + ".reserve");
    ASSERT_EQ(reserved.reserve(100), std::nullopt);
    ASSERT_EQ(reserved.write({.changes = keptChanges({{"vyrAccessLevel", 9}}),
                              .bases = {ReservedFile::digestOf(readFile(Paths::preferencesFile()))}}),
              std::nullopt);

    EXPECT_EQ(AppConfig::defaults().integer("vyrAccessLevel"), 0);
    EXPECT_TRUE(AppConfig::defaults().flush());
    EXPECT_EQ(readFile(Paths::preferencesFile()), "[General]\nvyrAccessLevel=0\n");
    EXPECT_EQ(AppState::shared().accessLevel(), AccessLevel::off);
}

TEST(Legal, OnlyTheCurrentAgreementCounts)
{
    AppConfig::defaults().set("vyrEULAAccepted", true);
    EXPECT_FALSE(Legal::eulaAccepted());
    AppConfig::defaults().set("vyrEULAVersion", "2025.01.01");
    EXPECT_FALSE(Legal::eulaAccepted());
    AppConfig::defaults().set("vyrEULAVersion", "2026.02.05");
    EXPECT_TRUE(Legal::eulaAccepted());
}

TEST(KeychainManager, ReplacesRemovesAndReadsTheBackendOnce)
{
    EXPECT_EQ(KeychainManager::get("a"), std::nullopt);
    EXPECT_TRUE(QCoro::waitFor(KeychainManager::set("first", "a")));
    EXPECT_TRUE(QCoro::waitFor(KeychainManager::set("second", "a")));
    EXPECT_EQ(KeychainManager::get("a"), "second");
    EXPECT_TRUE(QCoro::waitFor(KeychainManager::set("", "a")));
    EXPECT_EQ(KeychainManager::get("a"), std::nullopt);
    EXPECT_TRUE(secrets().items.isEmpty());
    EXPECT_EQ(secrets().reads, 1);
}

TEST(KeychainManager, AFailedWriteKeepsTheOldItemAndIsTriedAgainWithoutAPrompt)
{
    KeychainManager::set("old", "a");
    secrets().isWritable = false;
    EXPECT_FALSE(QCoro::waitFor(KeychainManager::set("new", "a")));
    SecretStore::shared().retryNow();
    EXPECT_EQ(secrets().items.value("a"), "old");
    EXPECT_EQ(KeychainManager::get("a"), "new");

    secrets().isWritable = true;
    EXPECT_TRUE(waitUntil([] { return !SecretStore::shared().hasUnsavedChanges(); }));
    EXPECT_EQ(secrets().items.value("a"), "new");
    EXPECT_EQ(secrets().dismissedPrompts, 1);
    EXPECT_EQ(logLines("[Keychain]"), QStringList{"[Keychain] Failed to store 'a': -25"});
}

TEST(Secrets, KeysAndTheBotTokenSurviveARestartOutsideThePreferences)
{
    AppState state;
    state.storeAPIKey("GOOGLE_API_KEY", "secret-g");
    state.storeAPIKey("ELEVENLABS_API_KEY", "secret-e");
    state.storeAPIKey("GOOGLE_API_KEY", "");
    EXPECT_EQ(state.cloudAPIKeys(), (APIKeys{{"ELEVENLABS_API_KEY", "secret-e"}, {"GOOGLE_API_KEY", ""}}));
    const TelegramConfig telegram{"secret-t", "-42", true};
    EXPECT_TRUE(QCoro::waitFor(state.storeTelegramConfig(telegram)));

    useMemorySecrets();
    const AppState relaunched;
    EXPECT_EQ(relaunched.cloudAPIKeys(), (APIKeys{{"ELEVENLABS_API_KEY", "secret-e"}}));
    EXPECT_EQ(relaunched.telegramConfig(), telegram);
    EXPECT_FALSE(readFile(Paths::preferencesFile()).contains("secret"));

    EXPECT_TRUE(QCoro::waitFor(state.storeTelegramConfig({"", "-42", true})));
    EXPECT_THAT(secrets().items.keys(), testing::ElementsAre("apikey.ELEVENLABS_API_KEY", "server.token"));
}

TEST(Secrets, TypingWaitsForNoKeyringAndTheNewestValueWins)
{
    AppState state;
    const int writesBefore = secrets().writes;
    secrets().hangs = true;
    std::vector<QCoro::Task<bool>> keystrokes;
    for (const char *typed : {"s", "sk", "sk-", "sk-1"}) {
        keystrokes.push_back(state.storeAPIKey("OPENAI_API_KEY", typed));
        EXPECT_EQ(state.requestSettings().keys.value("OPENAI_API_KEY"), typed);
    }
    secrets().hangs = false;
    for (auto &stored : keystrokes) {
        EXPECT_TRUE(QCoro::waitFor(stored));
    }
    EXPECT_EQ(secrets().items.value("apikey.OPENAI_API_KEY"), "sk-1");
    EXPECT_LE(secrets().writes, writesBefore + 2);
}

TEST(Secrets, AKeyringThatIsLockedAtLaunchLosesNothingAndIsReadOnceItOpens)
{
    const Items stored{{"server.token", "real"}, {"apikey.GOOGLE_API_KEY", "g"}, {"telegram.botToken", "bot"}};
    secrets().items = stored;
    secrets().isReadable = false;
    secrets().hangs = true;
    useMemorySecrets();
    AppState state;
    EXPECT_EQ(state.serverToken(), "");

    secrets().hangs = false;
    ASSERT_TRUE(waitUntil([&] { return state.serverToken().size() == 43; }));
    EXPECT_EQ(logLines("valid for this run only").size(), 1);
    EXPECT_TRUE(QCoro::waitFor(state.storeTelegramConfig({"", "7", true})));
    EXPECT_EQ(secrets().items, stored);

    secrets().isReadable = true;
    ASSERT_TRUE(waitUntil([&] { return state.serverToken() == "real"; }));
    EXPECT_EQ(state.cloudAPIKeys(), (APIKeys{{"GOOGLE_API_KEY", "g"}}));
    EXPECT_EQ(state.telegramConfig(), (TelegramConfig{"bot", "7", true}));
    EXPECT_EQ(secrets().items, stored);
    EXPECT_EQ(secrets().dismissedPrompts, 1);
}

TEST(Migration, MovesLegacySecrets)
{
    storeLegacySecrets();
    QCoro::waitFor(KeychainManager::migrateFromUserDefaults());
    EXPECT_EQ(secrets().items, (Items{{"server.token", "old-token"},
                                      {"apikey.OPENAI_API_KEY", "old-key"},
                                      {"apikey.OTHER", "x"},
                                      {"telegram.botToken", "old-bot"}}));
    expectLegacySecretsGone();
    EXPECT_EQ(logLines("Migrated"), QStringList{"[Keychain] ✅ Migrated secrets from UserDefaults to Keychain"});
}

TEST(Migration, NeverReplacesAnItem)
{
    const Items existing{
        {"server.token", "1"}, {"apikey.OPENAI_API_KEY", "2"}, {"apikey.OTHER", "3"}, {"telegram.botToken", "4"}};
    secrets().items = existing;
    useMemorySecrets();
    storeLegacySecrets();
    QCoro::waitFor(KeychainManager::migrateFromUserDefaults());
    EXPECT_EQ(secrets().items, existing);
    expectLegacySecretsGone();
    EXPECT_TRUE(logLines("Migrated").isEmpty());
}

TEST(Migration, LeavesWhatItCouldNotStore)
{
    storeLegacySecrets();
    secrets().unwritableAccounts = {"server.token", "apikey.OPENAI_API_KEY", "apikey.OTHER", "telegram.botToken"};
    QCoro::waitFor(KeychainManager::migrateFromUserDefaults());
    EXPECT_TRUE(logLines("Migrated").isEmpty());
    EXPECT_EQ(AppConfig::defaults().text("vyrServerToken"), "old-token");
    EXPECT_THAT(AppConfig::defaults().value("vyrTelegramConfig").toByteArray(), Holds("old-bot"));

    secrets().unwritableAccounts.remove("apikey.OTHER");
    QCoro::waitFor(KeychainManager::migrateFromUserDefaults());
    EXPECT_EQ(AppConfig::defaults().value("vyrCloudAPIKeys").toMap().keys(), QStringList{"OPENAI_API_KEY"});
}

TEST(Migration, LeavesPreferencesOfAnotherShape)
{
    AppConfig::defaults().set("vyrCloudAPIKeys", QVariantMap{{"OPENAI_API_KEY", "k"}, {"NUMBER", 7}});
    AppConfig::defaults().set("vyrTelegramConfig", jsonText("{'botToken':'b'}"));
    const QByteArray before = readFile(Paths::preferencesFile());
    QCoro::waitFor(KeychainManager::migrateFromUserDefaults());
    EXPECT_TRUE(secrets().items.isEmpty());
    EXPECT_EQ(readFile(Paths::preferencesFile()), before);
}
