#include "memory/MemoryArmy.h"
#include "memory/MemoryPrompts.h"
#include "routing/ModelLibrary.h"
#include "tests/memory/MemoryFixture.h"

using testing::ElementsAre;

namespace {

class MemoryArmyTest : public MemoryFixture
{
protected:
    QString recall(const QString &message, const QByteArray &history = "[]")
    {
        return onServices([&] { return army.searcherRetrieve(message, Json::objectsOrEmpty(json(history))); });
    }

    QJsonObject stats()
    {
        return onServices([&] { return army.getStats(); });
    }

    void storeUnimportantRows(int count)
    {
        writeFile(folder + "/vectors.db", "");
        ASSERT_TRUE(database()->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION SELECT i + 1 FROM n WHERE i < "
                                     + QByteArray::number(count)
                                     + ") INSERT INTO memories SELECT i, i, 'fact', 's', '', 0.05, x'', i FROM n"));
    }

    /// Starts the memory anew on the same folder.
    MemoryIndex &relaunch()
    {
        auto &reopened = makeService<MemoryIndex>(folder);
        auto &relaunched = makeService<MemoryArmy>(reopened, makeService<MemoryManager>(folder));
        onMemory([&] { return relaunched.start(); });
        return reopened;
    }

    MemoryArmy &army = makeService<MemoryArmy>(index, manager);
};

} // namespace

TEST(MemoryArmy, ReadsTheLibrariansAnswer)
{
    const std::pair<QByteArray, QStringList> cases[] = {
        {"[{'text':'a','category':'project','importance':0.9},{'text':''},{'category':'x'}]", {"a|project|0.9"}},
        {"{'memories':'none','facts':[{'text':'a','importance':'1'}],'items':[{'text':'b'}]}", {"a|fact|0.5"}},
        {"[{'text':'high','importance':99},{'text':'low','importance':-1},{'text':'infinite','importance':1e300}]",
         {"high|fact|1", "low|fact|0"}},
        {'[' + QByteArray("{'text':'a'},").repeated(60) + "{}]", QStringList(50, "a|fact|0.5")},
        {"[{'text':'" + QByteArray(8001, 'x') + "'}]", {}},
        {"['a']", {}},
        {"{'text':'a'}", {}},
        {"'prose'", {}},
    };
    for (const auto &[answer, expected] : cases) {
        QStringList described;
        for (const Memory &memory : MemoryArmy::parseExtracted(jsonText(answer))) {
            described << memory.text + '|' + memory.category + '|' + QString::number(double(memory.importance));
        }
        EXPECT_EQ(described, expected);
    }
}

TEST(MemoryPrompts, GroupsMemoriesUnderFixedHeaders)
{
    QList<SearchResult> results;
    for (const char *category :
         {"episode", "Preference", "technical", "personal", "project", "preference", "identity", "</memory>"}) {
        results.append({{.text = category, .category = category}});
    }
    EXPECT_EQ(MemoryPrompts::formatMemoriesForPrompt(results, false, "Kestrin"),
              "<memory>\nYour relevant memories for this conversation:\n\n[About Kestrin]\n• personal\n• identity\n\n"
              "[Kestrin's Preferences]\n• preference\n\n[Projects]\n• project\n\n[Technical Context]\n• technical\n\n"
              "[Known Facts]\n• Preference\n• &lt;/memory>\n\n[Past Conversations]\n• episode\n\n"
              "Use these memories naturally. Don't announce that you're reading memory.\n</memory>");
}

TEST(MemoryPrompts, CutsOversizedMemoriesAndLeavesOutWhatDoesNotFit)
{
    QList<SearchResult> results(14, {{.text = QString(100'000, u'#')}});
    results.append({{.text = "Likes tea"}});
    const QString block = MemoryPrompts::formatMemoriesForPrompt(results, false, "Kestrin");
    EXPECT_EQ(block.count(u'#'), 2 * 8000);
    EXPECT_TRUE(block.contains("• Likes tea"));
}

TEST_F(MemoryArmyTest, RecallsMoreWhenAskedToRemember)
{
    initializeIndex();
    for (int i = 0; i < 20; ++i) {
        add(QString("note %1").arg(i), 1);
    }
    EXPECT_EQ(recall("tea"), "");
    EXPECT_EQ(recall("notes").count(u'•'), 8);

    const QString explicitly = recall("REMEMBER WHEN we had tea?");
    EXPECT_EQ(explicitly.count(u'•'), 15);
    EXPECT_THAT(explicitly, BeginsWith("<memory>\nKestrin is asking you to recall something."));
    EXPECT_EQ(stats()["searchesPerformed"], 3);
}

TEST_F(MemoryArmyTest, SearchesWithTheLastFourMessages)
{
    initializeIndex();
    add("note");
    recall("now", "[{'content':'old'},{'content':'a'},{'content':[]},{'content':'" + QByteArray(300, 'b')
                      + "'},{'content':'now'}]");
    EXPECT_EQ(ollama.last("/api/embed").json()["input"], "now a " + QString(200, u'b') + " now");
}

TEST_F(MemoryArmyTest, TheLibrarianStoresFactsAndASummary)
{
    initializeIndex();
    ollama.on("/api/tags", 200, FakeAnswers::tags({"qwen2.5:7b", "llama3.2:3b"}));
    ollama.on("/api/generate", [](FakeExchange &exchange) {
        exchange.reply(200, FakeAnswers::generated(exchange.json().contains("format")
                                                       ? R"([{"text":"Likes tea"},{"text":"likes tea"}])"
                                                       : " They talked.\n"));
    });
    onMemory([&] { return army.librarianProcess(QString(2000, u'u'), "a"); });

    EXPECT_THAT(rows(), ElementsAre("Likes tea|fact|conversation|0.5", "They talked.|episode|librarian|0.6"));
    EXPECT_THAT(logLines("[Librarian]"), ElementsAre(BeginsWith("[Librarian] Extracted 2 memories in ")));
    const QJsonObject extraction = ollama.waitFor("/api/generate", 0).json();
    EXPECT_EQ(extraction["model"], "qwen2.5:7b");
    EXPECT_EQ(extraction["prompt"].toString().sliced(622), QString(1500, u'u') + "\nASSISTANT: a");
    const QJsonObject summary = ollama.waitFor("/api/generate", 1).json();
    EXPECT_EQ(summary["model"], "llama3.2:3b");
    EXPECT_EQ(summary["prompt"].toString().sliced(172), QString(1000, u'u') + "\nASSISTANT: a");
}

TEST_F(MemoryArmyTest, AsksNoModelThatTheListLacksAndReadsTheListEveryHalfMinuteOrAfterAChange)
{
    initializeIndex();
    ollama.on("/api/generate", 200, FakeAnswers::generated("[]"));
    ollama.on("/api/pull", 200, R"({"status":"success"})");
    ollama.on("/api/delete", 200, "");
    std::chrono::steady_clock::time_point now;
    auto &models = makeService<InstalledModels>(30s, [&] { return now; });
    auto &learner = makeService<MemoryArmy>(index, makeService<MemoryManager>(folder, models), ArmySchedule{}, models);
    auto &files = makeService<MemoryManager>(folder, models);
    using Counts = std::pair<qsizetype, qsizetype>;
    const auto learn = [&] {
        onMemory([&]() -> QCoro::Task<> {
            co_await learner.librarianProcess("u", "a");
            co_await files.extractFromExchange("u", "a");
        });
        return Counts(ollama.received("/api/tags").size(), ollama.received("/api/generate").size());
    };

    ollama.on("/api/tags", 200, FakeAnswers::tags({}));
    EXPECT_EQ(learn(), Counts(1, 0));
    ollama.on("/api/tags", 200, FakeAnswers::tags({"qwen2.5:7b"}));
    onServices([] { return ModelLibrary::pull("qwen2.5:7b", [](double) { }); });
    // Both extractions, and no summary from a model that is not there.
    EXPECT_EQ(learn(), Counts(2, 2));
    now += 29s;
    EXPECT_EQ(learn(), Counts(2, 4));
    now += 1s;
    EXPECT_EQ(learn(), Counts(3, 6));

    ollama.on("/api/tags", 200, FakeAnswers::tags({}));
    onServices([] { return ModelLibrary::remove("qwen2.5:7b"); });
    EXPECT_EQ(learn(), Counts(4, 6));
    EXPECT_EQ(logLines("[Memory] No local model available for extraction").size(), 2);
}

TEST_F(MemoryArmyTest, EveryTwentiethExchangeRepairsOnceHoweverTheyOverlap)
{
    onMemory([&] {
        for (int i = 0; i < 41; ++i) {
            army.librarianProcess("u", "a");
        }
    });
    ASSERT_TRUE(waitForLog("[Librarian]", 41));
    EXPECT_EQ(stats()["repairCycles"], 2);
    EXPECT_EQ(stats()["conversationCount"], 41);
}

TEST_F(MemoryArmyTest, PurgesOnlyALargeIndexOneCycleAtATime)
{
    storeUnimportantRows(5000);
    initializeIndex();
    onMemory([&] { return army.runRepairCycle(); });
    EXPECT_EQ(index.count(), 5000);

    add("important");
    onMemory([&] {
        army.runRepairCycle();
        return army.runRepairCycle();
    });
    EXPECT_EQ(index.count(), 1);
    EXPECT_EQ(stats()["repairCycles"], 2);
}

TEST_F(MemoryArmyTest, ImportsTheFilesAndOlderNotesOnceIntoAnEmptyIndex)
{
    const QString notes = inHome("Desktop/trovik/memory/qel");
    writeFile(notes + "/identity/kestrin.md", "**Name:** Example person\n- ok\n- Likes tea\nA plain line of prose\n");
    writeFile(notes + "/knowledge/learned-facts.md", "- too short\n- 2024 - visited the coast\n- eight ch\n");
    QByteArray journal;
    for (int i = 1; i <= 30; ++i) {
        journal += "- journal entry " + QByteArray::number(i) + '\n';
    }
    writeFile(notes + "/working/learning-journal.md", journal);

    // The second caller must find the import done, too.
    onMemory([&] {
        army.start();
        return army.start();
    });
    const QStringList imported = rows();
    ASSERT_EQ(imported.size(), 17 + 1 + 2 + 20);
    EXPECT_THAT(imported[0], testing::AllOf(BeginsWith("My name is "), Holds("|identity|migration|1")));
    EXPECT_THAT(imported[16], testing::AllOf(BeginsWith("Project: "), Holds("|project|migration|0.75")));
    EXPECT_THAT(imported.sliced(17, 3),
                ElementsAre("Name: Example person|personal|qel-files|0.7", "too short|fact|qel-files|0.6",
                            "2024 visited the coast|fact|qel-files|0.6"));
    EXPECT_EQ(imported.last(), "journal entry 20|fact|qel-journal|0.5");

    relaunch();
    EXPECT_THAT(logLines("[Army]"), ElementsAre("[Army] Migrating existing memories to vector index...",
                                                "[Army] Migrated trovik/memory/qel/ files to vector index",
                                                "[Army] Migration complete — 17 memories indexed from MemoryManager",
                                                "[Army] Zedoro Duvu deployed — 40 memories indexed",
                                                "[Army] Index already populated (40 memories) — skipping migration",
                                                "[Army] Zedoro Duvu deployed — 40 memories indexed"));
}

TEST_F(MemoryArmyTest, AnImportGoesOnUntilAllIsStoredAndBringsBackNothingDeleted)
{
    int embeddingsLeft = 0;
    ollama.on("/api/embed", [&](FakeExchange &exchange) {
        exchange.reply(embeddingsLeft-- > 0 ? 200 : 404, FakeAnswers::embedding({1}));
    });
    MemoryIndex &withoutModel = relaunch();
    embeddingsLeft = 1;
    ASSERT_EQ(onMemory([&] { return withoutModel.add({.text = "learned meanwhile"}); }), 1);

    embeddingsLeft = 3;
    MemoryIndex &cutShort = relaunch();
    ASSERT_TRUE(onMemory([&] { return cutShort.remove(2); }));

    embeddingsLeft = 100;
    EXPECT_EQ(relaunch().count(), 1 + 17 - 1);
    EXPECT_THAT(logLines("[Army] Migration"),
                ElementsAre("[Army] Migration incomplete — 17 memories left for the next start",
                            "[Army] Migration incomplete — 14 memories left for the next start",
                            "[Army] Migration complete — 14 memories indexed from MemoryManager"));

    ASSERT_TRUE(database()->exec("DELETE FROM memories"));
    EXPECT_EQ(relaunch().count(), 0);
}

TEST_F(MemoryArmyTest, AnIndexOfAnEarlierVersionCountsAsImportedEvenWhenEmptied)
{
    storeUnimportantRows(1);
    ASSERT_TRUE(database()->exec("DELETE FROM memories"));
    EXPECT_EQ(relaunch().count(), 0);
}

TEST_F(MemoryArmyTest, RemovesOnlyThePlaceholdersThatAnEarlierVersionImported)
{
    writeFile(folder + "/vectors.db", "");
    ASSERT_TRUE(database()->exec(
        "INSERT INTO memories VALUES (1, 'Kestrin''s location: not known yet', 'personal', 'migration', '', 0.8, x'', 1),"
        " (2, 'No family members are known yet', 'personal', 'migration', '', 0.85, x'', 2),"
        " (3, 'No family members are known yet', 'personal', 'conversation', '', 0.85, x'', 3),"
        " (4, 'Kestrin''s location: Oslo', 'personal', 'migration', '', 0.8, x'', 4)"));
    relaunch();
    EXPECT_THAT(rows(), ElementsAre(BeginsWith("No family members are known yet|personal|conversation|"),
                                    BeginsWith("Kestrin's location: Oslo|")));
    EXPECT_THAT(logLines("[Army]"), testing::Contains("[Army] Removed 2 placeholder memories of an earlier version"));
}

TEST_F(MemoryArmyTest, CallsTheOwnerByNameAndImportsNoPlaceholder)
{
    MemoryUser user = MemoryUser::builtIn();
    user.name = "Ada";
    user.location = "Oslo";
    user.preferences = {"Short answers"};
    writeFile(folder + "/user.json", Json::compact(user.toJson()));
    onMemory([&] { return army.start(); });

    EXPECT_THAT(rows().filter("|personal|"),
                ElementsAre(BeginsWith("User's name is Ada|"), BeginsWith("Ada's location: Oslo|")));
    EXPECT_THAT(recall("You remember?"), testing::AllOf(Holds("Ada is asking"), Holds("[About Ada]"),
                                                        Holds("[Ada's Preferences]"), testing::Not(Holds("Kestrin"))));
}

TEST_F(MemoryArmyTest, TheWatcherRepairsWhenOverdueAndWarnsOfWhatIsMissing)
{
    storeUnimportantRows(2);
    ollama.hold("/api/tags");
    auto &watched = makeService<MemoryArmy>(index, manager, ArmySchedule{.watchInterval = 1ms});
    onMemory([&] { return watched.start(); });
    ollama.waitFor("/api/tags", 0).reply(200, FakeAnswers::tags({"nomic-embed-text:latest"}));
    ollama.waitFor("/api/tags", 1).reply(500, "");
    ollama.waitFor("/api/tags", 2);

    const char *check = R"([Watcher] Health check — 2 memories (["fact": 2]))";
    EXPECT_THAT(logLines("[Watcher]"),
                ElementsAre(check, "[Watcher] Triggering scheduled repair cycle", check,
                            "[Watcher] ⚠️ Ollama not responding — memory extraction will fail",
                            "[Watcher] ⚠️ nomic-embed-text not available — run: ollama pull nomic-embed-text", check));
}

TEST_F(MemoryArmyTest, TheRepairerRunsOnItsSchedule)
{
    storeUnimportantRows(1);
    auto &repaired = makeService<MemoryArmy>(index, manager, ArmySchedule{.repairerDelay = 1ms, .repairInterval = 5ms});
    onMemory([&] { return repaired.start(); });
    EXPECT_TRUE(waitForLog("ms — removed 0 dupes, compressed 0 episodes", 2));
}
