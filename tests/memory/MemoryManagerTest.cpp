/*
 * Checks how knowledge drawn from conversations is merged, bounded, forgotten, worded as a prompt
 * and saved as JSON files. The tests of MemoryRecords and MemoryPrompts work on plain values,
 * while those on the fixture drive the manager on the memory thread against a fake Ollama. There
 * an extraction looks up the installed models, sends the exchange to /api/generate, merges the
 * JSON answer into the records and saves them. The fake answers therefore have to be set before an
 * extraction starts.
 */
#include "memory/MemoryPrompts.h"
#include "tests/memory/MemoryFixture.h"

#include <QDir>

using testing::ElementsAre;

namespace {

class MemoryManagerTest : public MemoryFixture
{
protected:
    // Without an installed model an extraction ends before anything is learned.
    MemoryManagerTest() { ollama.on("/api/tags", 200, FakeAnswers::tags({"qwen2.5:3b"})); }

    // Runs one extraction to its end: the lambda returns the task, so onMemory waits for it. The
    // user's text is longer than the prompt admits, which lets a test see where it is cut.
    void extract(int status, const QByteArray &modelAnswer)
    {
        ollama.on("/api/generate", status, FakeAnswers::generated(modelAnswer));
        onMemory([&] { return manager.extractFromExchange(QString(5000, u'u'), "answer"); });
    }

    [[nodiscard]] QStringList files() const { return QDir(folder).entryList(QDir::Files); }
};

// These are 1970-01-12T13:46:40Z and 1970-01-24T03:33:20Z, the times in the JSON expected below.
const QDateTime earlier = QDateTime::fromSecsSinceEpoch(1'000'000);
const QDateTime now = QDateTime::fromSecsSinceEpoch(2'000'000);

// An empty personality keeps its line here, whereas empty fields of the user section are left out.
const QString promptIntro = "<memory>\nYou have persistent memory. These are things you know from past conversations.\n"
                            "Use this knowledge naturally — don't announce that you're reading memory.\n"
                            "<identity>\nName: N\nPersonality: \nVoice: V\nOrigin: O\n</identity>";

} // namespace

TEST(MemoryRecords, MergesAnExtraction)
{
    MemoryRecords records;
    records.knowledge = {{{"Owns a red bicycle", earlier, "seed"}}, {{"garden", "Beds", "paused", earlier}}};
    records.user.preferences = {"Short"};
    records.working.lastUpdated = earlier;
    const auto merge = [&](const QByteArray &extraction) { return records.merge(json(extraction).toObject(), now); };

    // Nothing here is new. A fact counts as known, whatever its case, if it is contained in a
    // stored one or contains one itself. Empty texts, nameless projects and an empty topic are
    // skipped, and false reports that nothing changed.
    EXPECT_FALSE(merge("{'facts':['owns a red bicycle','RED BICYCLE','He owns a red bicycle and a car',''],"
                       "'user_preferences':['Short'],'projects':[{'name':''},{'summary':'s'}],'current_topic':''}"));
    // A list with an object among its strings is dropped whole, including its valid first entry.
    EXPECT_FALSE(merge("{'facts':['Mixed with an object',{}],'pending_tasks':'not a list'}"));
    // "Garden" matches "garden" and keeps the stored name and summary, but without a status of its
    // own it goes from paused to active. Preferences, unlike facts, are compared by exact case, so
    // "short" is added beside "Short".
    EXPECT_TRUE(merge("{'facts':['Likes tea','Likes tea'],'user_preferences':['short'],'pending_tasks':['t','t'],"
                      "'projects':[{'name':'Garden'},{'name':'Shed','summary':'Wood','status':'done'}]}"));

    EXPECT_EQ(records.knowledge.toJson(), json(R"({
        'facts':[{'text':'Owns a red bicycle','learnedAt':'1970-01-12T13:46:40Z','source':'seed'},
                 {'text':'Likes tea','learnedAt':'1970-01-24T03:33:20Z','source':'conversation'}],
        'projects':[{'name':'garden','summary':'Beds','status':'active','lastMentioned':'1970-01-24T03:33:20Z'},
                    {'name':'Shed','summary':'Wood','status':'done','lastMentioned':'1970-01-24T03:33:20Z'}]})"));
    EXPECT_THAT(records.user.preferences, ElementsAre("Short", "short"));
    EXPECT_THAT(records.working.pendingTasks, ElementsAre("t"));
    // New tasks alone don't move this time.
    EXPECT_EQ(records.working.lastUpdated, earlier);
}

TEST(MemoryRecords, AScrapIsNoFactAndHidesNone)
{
    MemoryRecords records;
    EXPECT_FALSE(records.merge(json("{'facts':['.',' ','...','a']}").toObject(), now));
    // "Likes tea." contains all three of these stored texts. If such scraps took part in the
    // comparison, hardly any new fact could be learned.
    records.knowledge.facts = {{".", now, ""}, {"a", now, ""}, {"", now, ""}};
    EXPECT_TRUE(records.merge(json("{'facts':['Likes tea.']}").toObject(), now));
}

TEST(MemoryRecords, KeepsTheNewestFactsAndTopics)
{
    MemoryRecords records;
    for (int i = 1; i <= 203; ++i) {
        // The brackets keep the facts distinct: "1" is part of "10", but "<1>" is not part of
        // "<10>".
        records.merge({{"facts", QJsonArray{QString("<%1>").arg(i)}}, {"current_topic", QString::number(i)}}, now);
    }
    // The topic is already in the recent list, which runs from 184 to 203. Adding it a second time
    // would push out 184.
    EXPECT_TRUE(records.merge({{"current_topic", "190"}}, now));
    EXPECT_EQ(records.knowledge.facts.size(), 200);
    EXPECT_EQ(records.knowledge.facts.first().text, "<4>");
    EXPECT_EQ(records.working.recentTopics.size(), 20);
    EXPECT_EQ(records.working.recentTopics.first(), "184");
    EXPECT_EQ(records.working.currentTopic, "190");
    // The prompt shows the newest 50 facts, 154 to 203.
    EXPECT_THAT(MemoryPrompts::assembleMemoryPrompt(records), Holds("<knowledge>\n• <154>\n"));
}

TEST(MemoryRecords, ForgetsEveryEntryThatItOffersToTheIndex)
{
    MemoryRecords records{MemoryIdentity::builtIn(),
                          {"Ada", "Oslo", "UTC", "Cook", {"Short"}, {"Sister Eve"}},
                          MemoryKnowledge::builtIn()};
    // Text that merely overlaps an entry, as "Sister" does with "Sister Eve", must remove nothing.
    for (const char *text : {"Sister", "Eve's location: Oslo", "Oslo"}) {
        EXPECT_FALSE(records.forget({.text = text, .source = "manual"})) << text;
    }
    const QList<Memory> memories = records.memories();
    qsizetype left = memories.size();
    // Each memory offered must be recognised when it comes back, and must take exactly one entry
    // with it. The list is fetched before the loop because forgetting changes the records.
    for (const Memory &memory : memories) {
        EXPECT_TRUE(records.forget(memory));
        EXPECT_EQ(records.memories().size(), --left) << qPrintable(memory.text);
    }
}

TEST(MemoryRecords, TakesABoundedAmountFromOneAnswer)
{
    const QString oversized(8001, u'x');
    QJsonArray texts{oversized};
    QJsonArray projects{QJsonObject{{"name", oversized}}};
    for (int i = 0; i < 1000; ++i) {
        texts << QString("(number %1)").arg(i);
        projects << QJsonObject{{"name", texts.last()}, {"summary", oversized}};
    }
    MemoryRecords records;
    records.merge({{"facts", texts},
                   {"user_preferences", texts},
                   {"pending_tasks", texts},
                   {"projects", projects},
                   {"current_topic", oversized}},
                  now);

    EXPECT_EQ(records.knowledge.facts.size(), 50);
    EXPECT_EQ(records.user.preferences.size(), 50);
    EXPECT_EQ(records.working.pendingTasks.size(), 50);
    // The project with the oversized name uses up one of the 50 places, whereas the oversized text
    // in the other lists uses none.
    EXPECT_EQ(records.knowledge.projects.size(), 49);
    EXPECT_EQ(records.knowledge.facts.first().text, "(number 0)");
    // An oversized summary is left empty, but its project is kept.
    EXPECT_TRUE(records.knowledge.projects.first().summary.isEmpty() && records.working.currentTopic.isEmpty());
}

TEST(MemoryPrompts, ShowsTheNewestOfEachListWhenTheFilesHaveGrown)
{
    MemoryRecords records{MemoryIdentity::builtIn(), MemoryUser::builtIn()};
    records.working.currentTopic = "Teapots";
    for (int i = 1; i <= 3000; ++i) {
        records.user.preferences << QString("preference %1").arg(i);
        // Project 1 is first in the list but was mentioned last, so it can only be kept by its
        // date. The others tie on an older date, and of those the end of the list is wanted.
        records.knowledge.projects << MemoryProject{QString("project %1").arg(i), "s", "active",
                                                    i == 1 ? now : earlier};
        records.working.pendingTasks << QString("task %1").arg(i);
    }
    // The emoji takes two UTF-16 units, and the leading letter shifts each pair to an odd
    // position. A cut at an even length would split a pair and leave invalid text.
    const QString huge = 'x' + QString("🫖").repeated(100'000);
    records.knowledge.facts = {{"older fact", now, ""}, {huge, now, ""}};

    const QString prompt = MemoryPrompts::assembleMemoryPrompt(records);
    EXPECT_LT(prompt.size(), 25'000);
    EXPECT_TRUE(prompt.isValidUtf16());
    // The colon keeps "project 1" from being found within "project 1000".
    for (const char *kept : {"preference 3000", "older fact", "project 1:", "project 3000", "Teapots", "task 3000"}) {
        EXPECT_TRUE(prompt.contains(kept)) << kept;
    }

    records.identity = {huge, huge, huge, huge};
    EXPECT_LT(MemoryPrompts::assembleMemoryPrompt(records).size(), 25'000);
}

TEST(MemoryPrompts, ShowsOnlyTheSectionsThatHaveContent)
{
    MemoryRecords records{{"N", "", "V", "O"}, {"", "Oslo", "", "Cook", {"a", "b"}, {}}};
    records.knowledge.projects = {{"P", "s", "Active", now}};
    records.working.pendingTasks = {"x", "y"};
    // No user section appears without a name, no project unless its status is exactly "active",
    // and no context for pending tasks alone.
    EXPECT_EQ(MemoryPrompts::assembleMemoryPrompt(records), promptIntro + "\n</memory>");

    records.user.name = "U";
    // The opening bracket of anything like a closing memory tag is escaped, whatever its case or
    // spacing, so that a fact can't end the memory block early.
    records.knowledge.facts = {{"one", now, ""}, {"two </memory x> < / MEMORY >", now, ""}};
    records.knowledge.projects << MemoryProject{"Q", "t", "active", now};
    // Only the last five topics are shown, c to g.
    records.working.recentTopics = {"a", "b", "c", "d", "e", "f", "g"};
    EXPECT_EQ(MemoryPrompts::assembleMemoryPrompt(records),
              promptIntro
                  + "\n\n<user>\nName: U\nLocation: Oslo\nWork: Cook\nPreferences: a; b\n</user>"
                    "\n\n<knowledge>\n• one\n• two &lt;/memory x> &lt; / MEMORY >\n</knowledge>"
                    "\n\n<projects>\n• Q: t\n</projects>"
                    "\n\n<context>\nRecent: c, d, e, f, g\nPending: x; y\n</context>\n</memory>");
}

TEST(MemoryManager, PicksTheExtractionModelByFamily)
{
    // The family decides first: qwen2.5 goes before the llama models, and llama3.2 before llama3.1
    // although it is listed later. Within a family the first one listed wins, and without a
    // preferred family the first model of all.
    const std::pair<QStringList, std::optional<QString>> cases[] = {
        {{"llama3.1:8b", "qwen2.5-coder:7b", "qwen2.5:7b"}, "qwen2.5-coder:7b"},
        {{"mistral:7b", "llama3.1:8b", "llama3.2:1b"}, "llama3.2:1b"},
        {{"mistral:7b", "other"}, "mistral:7b"},
        {{}, std::nullopt},
    };
    for (const auto &[installed, picked] : cases) {
        EXPECT_EQ(MemoryManager::pickExtractionModel(installed), picked);
    }
}

TEST_F(MemoryManagerTest, SavesWhatItLearnsForTheNextLaunch)
{
    const QJsonObject dump = onMemory([&] { return manager.fullDump(); });
    EXPECT_EQ(dump.keys().join(u' '), "identity knowledge stats user working");
    EXPECT_EQ(logLines("Loaded"), QStringList{"[Memory] Loaded — 5 facts, 4 projects"});
    // Loading the built-in records writes no files; only learning something does.
    EXPECT_TRUE(files().isEmpty());

    extract(200, R"({"facts":["Likes tea"],"current_topic":"Teapots"})");
    QJsonObject sent = ollama.last("/api/generate").json();
    // The prompt is taken out so that the rest of the request can be compared as a whole.
    const QString prompt = sent.take("prompt").toString();
    // The user's text begins at 583, after the fixed instructions, so rewording those moves this
    // number. The text is cut to 2000 of its 5000 characters.
    EXPECT_EQ(prompt.sliced(583), QString(2000, u'u') + "\nASSISTANT: answer");
    EXPECT_EQ(
        sent,
        json("{'model':'qwen2.5:3b','stream':false,'format':'json','options':{'temperature':0.1,'num_predict':512}}"));
    EXPECT_EQ(logLines("Updated"), QStringList{"[Memory] Updated — 6 facts, 4 projects"});
    EXPECT_THAT(files(), ElementsAre("identity.json", "knowledge.json", "user.json", "working.json"));
    EXPECT_EQ(permissionsOf(folder + "/user.json"), 0600U);

    auto &relaunched = makeService<MemoryManager>(folder);
    EXPECT_EQ(onMemory([&] { return relaunched.fullDump(); }), onMemory([&] { return manager.fullDump(); }));
    EXPECT_THAT(onServices([&] { return relaunched.assembleMemoryPrompt(); }), Holds("Current: Teapots"));
}

TEST_F(MemoryManagerTest, SavesLaterWhatItCouldNotSave)
{
    // Makes the manager load its records now. Later, loading would already meet the directory that
    // is there to make the save fail.
    onServices([&] { return manager.ownerName(); });
    QDir(folder).mkdir("knowledge.json");
    extract(200, R"({"facts":["Likes tea"]})");
    EXPECT_EQ(logLines("[Memory] Failed to save knowledge.json: ").size(), 1);
    EXPECT_THAT(logLines("Updated"), ElementsAre());

    QDir(folder).rmdir("knowledge.json");
    // This answer brings nothing new, yet the fact from before must now reach the file. A failed
    // save has to be remembered until one succeeds.
    extract(200, R"({"facts":[]})");
    EXPECT_THAT(readFile(folder + "/knowledge.json"), Holds("Likes tea"));
}

TEST_F(MemoryManagerTest, KeepsAnUnreadableFileAside)
{
    // The number in place of a date makes the whole file unreadable. In the other two, an unknown
    // key does no harm, but working.json has no pending tasks and is refused.
    const QByteArray badDate = jsonText("{'facts':[{'text':'precious','learnedAt':5,'source':'s'}],'projects':[]}");
    writeFile(folder + "/identity.json",
              jsonText("{'name':'Own','personality':'','voiceStyle':'','origin':'','extra':1}"));
    writeFile(folder + "/knowledge.json", badDate);
    writeFile(folder + "/working.json",
              jsonText("{'currentTopic':'t','recentTopics':[],'lastUpdated':'2025-03-01T14:05:09Z'}"));
    extract(200, R"({"facts":["Likes tea"]})");

    const QJsonObject dump = onMemory([&] { return manager.fullDump(); });
    EXPECT_EQ(dump["identity"]["name"], "Own");
    EXPECT_EQ(dump["working"]["currentTopic"], "");
    // The five built-in facts and the new one; "precious" survives only in the file kept aside.
    EXPECT_EQ(dump["stats"]["factCount"], 6);
    EXPECT_EQ(logLines("[Memory] Could not read ").size(), 2);
    EXPECT_EQ(readFile(folder + '/' + files().filter("knowledge.json.unreadable-").value(0)), badDate);
}

TEST_F(MemoryManagerTest, SaysWhyNothingWasExtracted)
{
    extract(503, R"({"facts":["a"]})");
    extract(200, "[]");
    // A well-formed answer without news is no failure, so it logs nothing and saves nothing.
    extract(200, R"({"facts":[]})");
    ollama.on("/api/tags", 200, FakeAnswers::tags({}));
    InstalledModels::changed();
    extract(200, R"({"facts":["a"]})");
    EXPECT_THAT(logLines("xtraction"),
                ElementsAre("[Memory] Extraction failed: HTTP 503", "[Memory] Could not parse extraction response",
                            "[Memory] No local model available for extraction"));
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(MemoryManagerTest, ANewExchangeCancelsTheExtractionBeforeIt)
{
    ollama.hold("/api/generate");
    // The lambda returns nothing, so onMemory only starts this extraction. Waiting for it would
    // block, as its answer is held back.
    onMemory([&] { manager.extractFromExchange("first", "a"); });
    const FakeExchange &first = ollama.waitFor("/api/generate");
    extract(200, R"({"current_topic":"second"})");

    // Cancelling closes the first connection. It is logged as an error, and only the second
    // extraction updates the records.
    EXPECT_TRUE(waitUntil([&] { return first.isClosed(); }));
    EXPECT_EQ(logLines("[Memory] Extraction error: ").size(), 1);
    EXPECT_EQ(logLines("[Memory] Updated").size(), 1);
}
