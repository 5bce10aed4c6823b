#include "core/AppConfig.h"
#include "gateway/PairingManager.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"
#include "tests/support/GatewayFixture.h"
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QRegularExpression>

namespace {

class PairingTest : public GatewayFixture
{
protected:
    QString offerCode()
    {
        pairing.generateCode("192.168.1.5", 4200);
        return pairing.pairingCode();
    }

    [[nodiscard]] QByteArray pairRequest(const QString &code, const QString &name = "Phone") const
    {
        return stranger.compose("POST", "/pair", Json::compact(QJsonObject{{"code", code}, {"deviceName", name}}));
    }

    Answer pair(const QString &code, const QString &name = "Phone")
    {
        return stranger.begin(pairRequest(code, name))->answer();
    }

    PairingManager &pairing = PairingManager::shared();
};

QJsonValue storedList()
{
    return Json::parse(AppConfig::defaults().value("vyr_paired_devices").toByteArray());
}

const QByteArray olderList = "[{'id':'A','name':'a','pairedAt':100.5,'token':'token-a'},"
                             "{'id':'B','name':'b','pairedAt':200,'lastSeen':300,'token':'token-b'},"
                             "{'id':'C','name':'lost its token','pairedAt':400}]";

} // namespace

TEST_F(PairingTest, ADeviceTradesTheCodeForATokenOfItsOwn)
{
    enableTelegram();
    state.setAccessLevel(AccessLevel::off);
    const QString code = offerCode();
    EXPECT_THAT(code, Holds(QRegularExpression("^[A-HJ-NP-Z2-9]{6}$")));
    EXPECT_EQ(pairing.qrString(), "vyr://pair?host=192.168.1.5&port=4200&code=" + code);

    const QJsonValue paired = pair(code.toLower(), "Ann_s phone").json();
    const Client device{client.port, paired["token"].toString()};
    const QString id = paired["deviceId"].toString();
    EXPECT_EQ(logLines("[Audit]").last(), "[Audit] ✅ POST /pair from 127.0.0.1 — Paired: Ann_s phone");
    EXPECT_EQ(web.waitFor(sendMessagePath).json()["text"], R"(🔔 *VYR Base:* Device paired: Ann\_s phone)");
    EXPECT_FALSE(pairing.pairingActive());
    EXPECT_EQ(pair(code).error(), "Invalid or expired pairing code");

    EXPECT_EQ(device.get("/v1/sessions").error(), "Gateway is OFF");
    state.setAccessLevel(AccessLevel::chatOnly);
    EXPECT_EQ(device.get("/v1/sessions").status, 200);
    const auto verify = [&](const QString &token) {
        return stranger.post("/pair/verify", "{'token':'" + token.toUtf8() + "'}").body;
    };
    EXPECT_EQ(verify(device.token), R"({"valid":true})");
    EXPECT_EQ(verify(client.token), R"({"valid":false})");

    EXPECT_EQ(secrets().items.value("device." + id), device.token);
    EXPECT_FALSE(readFile(Paths::preferencesFile()).contains(device.token.toUtf8()));
    EXPECT_TRUE(logLines(code).isEmpty() && logLines(device.token).isEmpty());
    useMemorySecrets();
    EXPECT_EQ(PairingManager().pairedDevices(), pairing.pairedDevices());

    pairing.unpair(id);
    EXPECT_EQ(device.get("/v1/sessions").status, 401);
    EXPECT_EQ(verify(device.token), R"({"valid":false})");
    EXPECT_FALSE(secrets().items.contains("device." + id));
}

TEST_F(PairingTest, RefusesIncompleteRequestsAndTheEmptyCode)
{
    EXPECT_EQ(stranger.post("/pair", "{'code':'ABCDEF'}").error(), "Missing 'code' or 'deviceName'");
    EXPECT_EQ(stranger.post("/pair/verify", "{'token':1}").error(), "Missing 'token'");
    EXPECT_EQ(state.totalRequests(), 0);
    EXPECT_EQ(pair("").status, 403);
    EXPECT_EQ(state.auditLog().first().detail, "Invalid pairing code");
}

TEST_F(PairingTest, AllowsFiveWrongGuessesEvenWhenTheyComeAtOnce)
{
    const QString code = offerCode();
    std::vector<std::unique_ptr<RawConnection>> guesses(12);
    std::ranges::generate(guesses, [&] { return stranger.begin(pairRequest("000000")); });
    QMap<int, int> statuses;
    for (const auto &guess : guesses) {
        ++statuses[guess->answer().status];
    }
    EXPECT_EQ(statuses, (QMap<int, int>{{403, 5}, {429, 7}}));
    EXPECT_EQ(pair(code).error(), "Rate limited");
    EXPECT_EQ(pairing.pairingCode(), code);
}

TEST_F(PairingTest, GuessesFromEveryAddressShareOneSmallBudget)
{
    for (const bool spendsAll : {false, true}) {
        const QString code = offerCode();
        const QString wrong = code.sliced(1) + (code.front() == u'A' ? 'B' : 'A');
        const int guesses = PairingManager::guessBudget - (spendsAll ? 0 : 1);
        for (int guess = 0; guess < guesses; ++guess) {
            const Client guesser{.port = client.port, .source = QHostAddress(0x7f010000U + quint32(guess) + 1)};
            const Answer answer = guesser.post("/pair", "{'code':'" + wrong.toUtf8() + "','deviceName':'x'}");
            ASSERT_EQ(answer.status, 403) << guess;
        }
        EXPECT_EQ(pair(code).status, spendsAll ? 403 : 200);
        EXPECT_FALSE(pairing.pairingActive());
        EXPECT_EQ(pairing.offerNotice().isEmpty(), !spendsAll);
        EXPECT_EQ(logLines("withdrawn").size(), spendsAll ? 1 : 0);
    }
    EXPECT_THAT(logLines("withdrawn"), testing::ElementsAre("[Pairing] Code withdrawn after 100 wrong codes"));
    EXPECT_TRUE(offerCode().size() == 6 && pairing.offerNotice().isEmpty());
}

TEST_F(PairingTest, TamesTheDeviceName)
{
    pair(offerCode(), "a\r\n\x1b\u0085b" + QString("😀").repeated(100));
    ASSERT_EQ(pairing.pairedDevices().size(), 1);
    EXPECT_EQ(pairing.pairedDevices().first().name, "ab" + QString("😀").repeated(62));
}

TEST_F(PairingTest, APairingThatCannotBeStoredLeavesTheCodeValid)
{
    const QString code = offerCode();
    secrets().isWritable = false;
    EXPECT_EQ(pair(code).status, 500);
    secrets().isWritable = true;

    AppConfig::defaults().flush();
    QDir(Paths::configFolder()).removeRecursively();
    writeFile(Paths::configFolder(), "a file where the folder should be");
    EXPECT_EQ(pair(code).status, 500);
    EXPECT_EQ(secrets().items.keys(), QStringList{"server.token"});
    EXPECT_TRUE(pairing.pairedDevices().isEmpty());

    QFile::remove(Paths::configFolder());
    EXPECT_EQ(pair(code).status, 200);
    EXPECT_EQ(storedList().toArray().size(), 1);
}

TEST_F(PairingTest, WhileTheKeyringHangsTheCodeIsTakenAndEverythingElseGoesOn)
{
    const QString code = offerCode();
    const int writesBefore = secrets().writes;
    secrets().hangs = true;
    const auto first = stranger.begin(pairRequest(code));
    ASSERT_TRUE(waitUntil([&] { return secrets().writes > writesBefore; }));
    EXPECT_EQ(pair(code).status, 403);
    EXPECT_EQ(client.get("/v1/sessions").status, 200);

    secrets().hangs = false;
    EXPECT_EQ(first->answer().status, 200);
    EXPECT_EQ(pairing.pairedDevices().size(), 1);
}

TEST_F(PairingTest, AnUnpairedTokenIsRefusedWhileNeitherStoreTakesTheRemoval)
{
    const QJsonValue paired = pair(offerCode()).json();
    const Client device{client.port, paired["token"].toString()};
    const SmallDisk disk(Paths::configFolder());
    if (!disk.isMounted()) {
        GTEST_SKIP() << "Needs a mount namespace";
    }
    PairedDeviceStore::save(pairing.pairedDevices());
    ASSERT_TRUE(AppConfig::defaults().flush());
    ASSERT_EQ(device.get("/v1/sessions").status, 200);

    disk.fill();
    secrets().isWritable = false;
    pairing.unpair(paired["deviceId"].toString());
    ASSERT_TRUE(waitForLog("Could not save") && waitForLog("Failed to store"));
    EXPECT_EQ(device.get("/v1/sessions").status, 401);
    // As the next start reads it.
    EXPECT_FALSE(Preferences(Paths::preferencesFile()).value("vyr_paired_devices").toByteArray().contains("Phone"));

    disk.makeRoom();
    secrets().isWritable = true;
    EXPECT_TRUE(
        waitUntil([] { return secrets().items.size() == 1 && !readFile(Paths::preferencesFile()).contains("Phone"); }));
}

TEST(PairingManager, DevicesAreListedAtOnceAndGetTheirTokensWhenTheKeyringOpens)
{
    AppConfig::defaults().set("vyr_paired_devices", jsonText("[{'id':'A','name':'a','pairedAt':1}]"));
    secrets().items = {{"device.A", "token-a"}};
    secrets().isReadable = false;
    useMemorySecrets();
    PairingManager pairing;
    EXPECT_EQ(pairing.pairedDevices().size(), 1);
    EXPECT_FALSE(PairedDeviceStore::isAuthorized("token-a"));

    secrets().isReadable = true;
    SecretStore::shared().retryNow();
    EXPECT_TRUE(waitUntil([&] { return pairing.verifyToken("token-a"); }));
    EXPECT_TRUE(PairedDeviceStore::isAuthorized("token-a"));
}

TEST(PairingManager, ADeviceBeingPairedKeepsItsTokenWhenUnlistedTokensAreRemoved)
{
    AppConfig::defaults().set("vyr_paired_devices", jsonText("[]"));
    useMemorySecrets();
    PairingManager pairing;
    pairing.generateCode("host", 1);
    QCoro::Task<PairingManager::Attempt> pairs = pairing.pair(pairing.pairingCode(), "Phone");
    // The token is stored and the device not yet listed: the event loop has not resumed the pairing.
    while (SecretStore::shared().storedAccounts().isEmpty()) {
        std::this_thread::sleep_for(1ms);
    }
    Q_EMIT SecretStore::shared().answered();

    const PairingManager::Attempt attempt = QCoro::waitFor(std::move(pairs));
    ASSERT_EQ(attempt.outcome, PairingManager::Outcome::paired);
    EXPECT_TRUE(waitUntil([] { return SecretStore::shared().isIdle(); }));
    EXPECT_EQ(secrets().items.value("device." + attempt.device.id), attempt.device.token);
    EXPECT_TRUE(PairedDeviceStore::isAuthorized(attempt.device.token));
}

TEST(PairingManager, ACodeEndsAtItsDeadlineOrWithTheNextOne)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    PairingManager pairing([&] { return now; });
    const auto offer = [&] {
        pairing.generateCode("host", 1);
        return pairing.pairingCode();
    };
    const auto pairs = [&](const QString &code) {
        return QCoro::waitFor(pairing.pair(code, "d")).outcome == PairingManager::Outcome::paired;
    };

    const QString late = offer();
    now = now.addSecs(301);
    EXPECT_FALSE(pairs(late));
    EXPECT_EQ(pairing.qrString(), "");

    const QString replaced = offer();
    now = now.addSecs(200);
    const QString current = offer();
    now = now.addSecs(299);
    EXPECT_FALSE(pairs(replaced));
    EXPECT_TRUE(pairs(current));

    PairingManager brief(&QDateTime::currentDateTimeUtc, 10ms);
    brief.generateCode("host", 1);
    EXPECT_TRUE(waitUntil([&] { return !brief.pairingActive(); }));
}

TEST(PairedDeviceStore, MovesTheTokensOutOfAnOlderList)
{
    AppConfig::defaults().set("vyr_paired_devices", jsonText(olderList));
    secrets().items = {{"device.B", "newer-b"}};
    useMemorySecrets();
    EXPECT_TRUE(PairedDeviceStore::isAuthorized("token-a"));

    const PairingManager pairing;
    ASSERT_TRUE(waitUntil([] { return storedList() != json(olderList); }));
    EXPECT_EQ(logLines("Loaded"), QStringList{"[Pairing] Loaded 3 paired device(s)"});
    EXPECT_EQ(pairing.pairedDevices().first().pairedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 500), Qt::UTC));
    EXPECT_EQ(storedList(),
              json("[{'id':'A','name':'a','pairedAt':100.5},{'id':'B','name':'b','pairedAt':200,'lastSeen':300},"
                   "{'id':'C','name':'lost its token','pairedAt':400}]"));
    for (const auto &[token, authorized] :
         {std::pair{"token-a", true}, {"newer-b", true}, {"token-b", false}, {"", false}}) {
        EXPECT_EQ(PairedDeviceStore::isAuthorized(token), authorized) << token;
    }
}

TEST(PairedDeviceStore, KeepsATokenThatTheSecretStoreWillNotTake)
{
    AppConfig::defaults().set("vyr_paired_devices", jsonText(olderList));
    secrets().unwritableAccounts = {"device.B"};
    PairingManager pairing;
    ASSERT_TRUE(waitForLog("Failed to store"));
    EXPECT_EQ(storedList(), json(olderList));

    EXPECT_TRUE(pairing.verifyToken("token-a"));
    EXPECT_TRUE(storedList()[0]["lastSeen"].isDouble());
    EXPECT_TRUE(PairedDeviceStore::isAuthorized("token-b"));
}
