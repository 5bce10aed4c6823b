#include "core/AppConfig.h"
#include "core/GatewayToken.h"
#include "core/KeychainManager.h"
#include "core/Legal.h"
#include "core/TelegramConfig.h"
#include "platform/Paths.h"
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

TEST(Legal, OnlyTheCurrentAgreementCounts)
{
    AppConfig::defaults().set("vyrEULAAccepted", true);
    EXPECT_FALSE(Legal::eulaAccepted());
    AppConfig::defaults().set("vyrEULAVersion", "2025.01.01");
    EXPECT_FALSE(Legal::eulaAccepted());
    AppConfig::defaults().set("vyrEULAVersion", "2026.02.05");
    EXPECT_TRUE(Legal::eulaAccepted());
}

TEST(KeychainManager, ReplacesRemovesAndAsksTheBackendOnce)
{
    EXPECT_EQ(KeychainManager::get("a"), std::nullopt);
    EXPECT_EQ(KeychainManager::get("a"), std::nullopt);
    EXPECT_TRUE(KeychainManager::set("first", "a") && KeychainManager::set("second", "a"));
    EXPECT_EQ(KeychainManager::get("a"), "second");
    EXPECT_TRUE(KeychainManager::set("", "a"));
    EXPECT_EQ(KeychainManager::get("a"), std::nullopt);
    EXPECT_TRUE(secrets().items.isEmpty());
    EXPECT_EQ(secrets().lookups, 1);
}

TEST(KeychainManager, AFailedWriteKeepsTheOldValue)
{
    KeychainManager::set("old", "a");
    secrets().isWritable = false;
    EXPECT_FALSE(KeychainManager::set("new", "a"));
    EXPECT_EQ(KeychainManager::get("a"), "old");
    EXPECT_EQ(logLines("[Keychain]"), QStringList{"[Keychain] Failed to store 'a': -25"});
}

TEST(KeychainManager, KeysAndTheBotTokenSurviveARestartOutsideThePreferences)
{
    KeychainManager::setAllAPIKeys({{"GOOGLE_API_KEY", "secret-g"}, {"OPENAI_API_KEY", "secret-o"}});
    const APIKeys keys{{"OPENAI_API_KEY", "secret-o"}, {"ELEVENLABS_API_KEY", "secret-e"}};
    KeychainManager::setAllAPIKeys(keys);
    const TelegramConfig telegram{"secret-t", "-42", true};
    TelegramConfig::setStored(telegram);

    useMemorySecrets();
    EXPECT_EQ(KeychainManager::getAllAPIKeys(), keys);
    EXPECT_EQ(TelegramConfig::stored(), telegram);
    EXPECT_THAT(secrets().items.keys(),
                testing::ElementsAre("apikey.ELEVENLABS_API_KEY", "apikey.OPENAI_API_KEY", "telegram.botToken"));
    EXPECT_FALSE(readFile(Paths::preferencesFile()).contains("secret"));
}

TEST(KeychainManager, AKeyThatCouldNotBeReadIsNotRemovedWithTheNextEdit)
{
    secrets().items = {{"apikey.GOOGLE_API_KEY", "g"}};
    secrets().isReadable = false;
    KeychainManager::setAllAPIKeys({{"OPENAI_API_KEY", "o"}});
    EXPECT_EQ(secrets().items.value("apikey.GOOGLE_API_KEY"), "g");
}

TEST(Migration, MovesLegacySecrets)
{
    storeLegacySecrets();
    KeychainManager::migrateFromUserDefaults();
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
    storeLegacySecrets();
    KeychainManager::migrateFromUserDefaults();
    EXPECT_EQ(secrets().items, existing);
    expectLegacySecretsGone();
    EXPECT_TRUE(logLines("Migrated").isEmpty());
}

TEST(Migration, LeavesWhatItCouldNotStore)
{
    storeLegacySecrets();
    secrets().unwritableAccounts = {"server.token", "apikey.OPENAI_API_KEY", "apikey.OTHER", "telegram.botToken"};
    KeychainManager::migrateFromUserDefaults();
    EXPECT_TRUE(logLines("Migrated").isEmpty());
    EXPECT_EQ(AppConfig::defaults().text("vyrServerToken"), "old-token");
    EXPECT_THAT(AppConfig::defaults().value("vyrTelegramConfig").toByteArray(), Holds("old-bot"));

    secrets().unwritableAccounts.remove("apikey.OTHER");
    KeychainManager::migrateFromUserDefaults();
    EXPECT_EQ(AppConfig::defaults().value("vyrCloudAPIKeys").toMap().keys(), QStringList{"OPENAI_API_KEY"});
}

TEST(Migration, LeavesPreferencesOfAnotherShape)
{
    AppConfig::defaults().set("vyrCloudAPIKeys", QVariantMap{{"OPENAI_API_KEY", "k"}, {"NUMBER", 7}});
    AppConfig::defaults().set("vyrTelegramConfig", jsonText("{'botToken':'b'}"));
    const QByteArray before = readFile(Paths::preferencesFile());
    KeychainManager::migrateFromUserDefaults();
    EXPECT_TRUE(secrets().items.isEmpty());
    EXPECT_EQ(readFile(Paths::preferencesFile()), before);
}

TEST(GatewayToken, AStoreThatCannotBeReadIsNotWrittenOver)
{
    secrets().items = {{"server.token", "the real one"}};
    secrets().isReadable = false;
    EXPECT_EQ(GatewayToken().value().size(), 43);
    EXPECT_EQ(secrets().items.value("server.token"), "the real one");
    EXPECT_EQ(logLines("valid for this run only").size(), 1);
}
