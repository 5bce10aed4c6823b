/*
 * Checks the memory as the gateway uses it, over HTTP and by calling enrichRequest directly.
 * Enriching a request embeds the text of its last user message and puts the persona into the
 * system message, followed by the matching memories or, without a match, by the general memory
 * prompt. MemoryRouterTest waits until the router is ready before a test begins, while the other
 * two fixtures cover the time before that and an index that can't be opened. Once it is ready, its
 * embeddings are all the same vector unless a test changes that, so importance alone decides the
 * ranking.
 */
#include "memory/MemoryRouter.h"
#include "memory/MemoryPrompts.h"
#include "platform/Paths.h"
#include "tests/support/GatewayFixture.h"

#include <QDir>
#include <QSemaphore>

namespace {

/// The memory behind the gateway, with an index that the import has left empty.
class MemoryRouterTest : public GatewayFixture
{
protected:
    // Embeddings fail during the import at startup, so none of the built-in records reach the
    // index. This has to be in place before SetUp starts the gateway.
    MemoryRouterTest() { ollama.on("/api/embed", 500, ""); }

    void SetUp() override
    {
        GatewayFixture::SetUp();
        ASSERT_TRUE(waitForLog("[MemoryRouter] Initialized and ready"));
        // Set only after the ready message; any earlier, and the import could still fill the index
        // and shift the ids and counts that the tests expect.
        ollama.on("/api/embed", 200, FakeAnswers::embedding({1, 0}));
    }

    static QJsonValue enriched(const QByteArray &messages)
    {
        const QJsonObject body{{"messages", json(messages)}};
        return onServices([&] { return MemoryRouter::shared().enrichRequest(body); }).value("messages");
    }
};

using MemoryNotReadyTest = GatewayFixture;

class MemoryWithoutIndexTest : public GatewayFixture
{
protected:
    // The directory blocks the database file and must exist before the gateway starts and opens
    // it.
    MemoryWithoutIndexTest() { QDir().mkpath(Paths::memoryFolder() + "/vectors.db"); }
};

} // namespace

TEST_F(MemoryNotReadyTest, ReportsItsStatisticsAndWaitsForNothing)
{
    EXPECT_EQ(client.get("/v1/memory/stats").json(), json(R"({'totalMemories':0,'categories':{},'isReady':false,'army':{
        'memoriesExtracted':0,'searchesPerformed':0,'repairCycles':0,'duplicatesRemoved':0,'memoriesCompressed':0,
        'conversationCount':0,'isRunning':true,'lastLibrarianRun':'never','lastSearcherRun':'never',
        'lastRepairRun':'never','lastWatcherRun':'never'}})"));
}

TEST_F(MemoryWithoutIndexTest, DoesNotClaimToBeReady)
{
    // The router logs this even when the index failed to open, so isReady has to reflect the index
    // itself.
    ASSERT_TRUE(waitForLog("[MemoryRouter] Initialized and ready"));
    EXPECT_EQ(client.get("/v1/memory/stats").json()["isReady"], false);
}

TEST_F(MemoryRouterTest, PutsThePersonaAndOneKindOfMemoryIntoTheSystemMessage)
{
    const QString persona = MemoryPrompts::coreIdentity() + "\n\n<memory>\n";
    const QByteArray userParts =
        "{'role':'user','content':[{'type':'text','text':'a'},{'type':'image_url'},{'type':'text','text':'b'}]}";
    // There is no system message, so one is inserted in front and the user's message moves to
    // position 1. The index is empty, hence the general prompt.
    const QJsonValue inserted = enriched('[' + userParts + ']');
    EXPECT_EQ(inserted[0]["role"], "system");
    EXPECT_THAT(inserted[0]["content"].toString(), BeginsWith(persona + "You have persistent memory."));
    EXPECT_EQ(inserted[1]["role"], "user");

    client.post("/v1/memory/add", "{'text':'Likes tea'}");
    const QJsonValue appended = enriched("[{'role':'system','content':'Mine'},{'role':'user','content':'Hi'}]");
    EXPECT_EQ(appended.toArray().size(), 2);
    EXPECT_THAT(appended[0]["content"].toString(), BeginsWith("Mine\n\n" + persona + "Your relevant memories"));
    // With a matching memory, the general prompt and its identity section are left out.
    EXPECT_FALSE(appended[0]["content"].toString().contains("<identity>"));

    const QJsonValue parts =
        enriched("[{'role':'system','content':[{'type':'text','text':'Mine'}]}," + userParts + ']')[0]["content"];
    // The text parts are joined by a space and the image is skipped.
    EXPECT_EQ(ollama.last("/api/embed").json()["input"], "a b");
    // When the content is a list, the memory is added as a part of its own and the client's part
    // stays as it was.
    EXPECT_EQ(parts[0]["text"], "Mine");
    EXPECT_THAT(parts[1]["text"].toString(), Holds("• Likes tea"));
}

TEST_F(MemoryRouterTest, AChatIsAnsweredWithWhatIsRememberedWhileTheMemoryIsBusyLearning)
{
    client.post("/v1/memory/add", "{'text':'Likes tea'}");
    ollama.on("/api/tags", 200, FakeAnswers::tags({"qwen2.5:7b", "llama3.2:3b"}));
    ollama.hold("/api/generate");
    ollama.on(chatPath, 200, FakeAnswers::completion("Hello"));
    const auto chat = [&] { return client.post(chatPath, "{'messages':[{'role':'user','content':'Tea?'}]}"); };
    EXPECT_EQ(chat().status, 200);
    // Ensures that the extraction started by the first chat is under way, and stuck, before the
    // second chat.
    ollama.waitFor("/api/generate");

    // Nor does a request wait for anything else that the memory thread is doing.
    const auto gate = std::make_shared<QSemaphore>();
    const auto isBlocking = std::make_shared<std::atomic<bool>>(true);
    Async::post(Async::memoryContext(), [gate, isBlocking] {
        // The time limit keeps a chat that does wait for the memory thread from hanging forever.
        // Such a chat returns after the flag is cleared, and the check below then fails.
        std::ignore = gate->tryAcquire(1, 20'000);
        *isBlocking = false;
    });
    const Answer answer = chat();
    // Must come before the release, which lets the job clear the flag.
    EXPECT_TRUE(*isBlocking);
    gate->release();
    EXPECT_EQ(answer.status, 200);
    EXPECT_THAT(ollama.last(chatPath).json()["messages"][0]["content"].toString(), Holds("• Likes tea"));
}

TEST_F(MemoryRouterTest, LeavesABodyWithoutUserTextAlone)
{
    // In the last case the final user message holds only an image, and the text of the earlier one
    // is not used in its place.
    for (const char *messages : {"[]", "'text'", "[{'role':'assistant','content':'a'}]",
                                 "[{'role':'user','content':'a'},{'role':'user','content':[{'type':'image_url'}]}]"}) {
        EXPECT_EQ(enriched(messages), json(messages));
    }
}

TEST_F(MemoryRouterTest, ClientsAddSearchAndRemoveMemories)
{
    const auto add = [&](const QByteArray &body) { return client.post("/v1/memory/add", body).json()["status"]; };
    const auto search = [&](const QByteArray &topK) {
        return client.post("/v1/memory/search", "{'query':'q','top_k':" + topK + '}').json();
    };
    EXPECT_EQ(add("{'text':'plain'}"), "added");
    // The same text apart from case and a space, so it is refused as a duplicate.
    EXPECT_EQ(add("{'text':'Plain '}"), "failed");
    EXPECT_EQ(add("{'text':'pushy','category':'project','importance':1000}"), "added");

    // "pushy" comes first, its importance clamped to 1, with a score of 0.7 + 0.3 = 1. "plain"
    // follows with 0.7 + 0.7 * 0.3 = 0.91. A null top_k falls back to a default.
    QJsonObject hit = search("null")["results"][1].toObject();
    EXPECT_NEAR(hit.take("score").toDouble(), 0.91, 1e-6);
    EXPECT_TRUE(hit.take("timestamp").toString().endsWith(u'Z'));
    EXPECT_EQ(hit, json("{'id':1,'text':'plain','category':'fact','source':'manual','importance':0.7}"));
    EXPECT_EQ(search("1")["results"][0]["importance"], 1);
    // A negative count finds nothing, and the largest 64-bit number must not turn negative when it
    // is narrowed.
    for (const auto &[topK, count] : {std::pair{"1", 1}, {"-3", 0}, {"9223372036854775807", 2}}) {
        EXPECT_EQ(search(topK)["count"], count) << topK;
    }
    EXPECT_EQ(client.get("/v1/memory/stats").json()["categories"], json("{'fact':1,'project':1}"));

    // Removing an id that doesn't exist is reported as removed too.
    for (const char *body : {R"({"id":2})", R"({"id":77})"}) {
        EXPECT_EQ(client.send("DELETE", "/v1/memory", body).body, R"({"status":"removed"})");
    }
    EXPECT_EQ(client.post("/v1/memory/repair", "").body, R"({"status":"repair_triggered"})");
    const QJsonValue stats = client.get("/v1/memory/stats").json();
    EXPECT_EQ(stats["totalMemories"], 1);
    EXPECT_EQ(stats["army"]["repairCycles"], 1);
}

TEST_F(MemoryRouterTest, ADeletedMemoryLeavesTheFilesTooOrIsNotReportedRemoved)
{
    ollama.on("/api/tags", 200, FakeAnswers::tags({"qwen2.5:7b"}));
    ollama.on("/api/generate", [](FakeExchange &exchange) {
        // Two prompts reach this address, and only the one for the files mentions pending_tasks.
        // The other gets an empty answer, so the index learns nothing by itself and the add below
        // receives id 1.
        const bool isForTheFiles = exchange.request.body.contains("pending_tasks");
        exchange.reply(200,
                       FakeAnswers::generated(
                           isForTheFiles ? R"({"facts":["The PIN is 4711"],"current_topic":"the pin is 4711"})" : ""));
    });
    onServices([] { return MemoryRouter::shared().processExchange("u", "a"); });
    // Differs from the learned fact in case and by a trailing space; deleting it must still find
    // the fact and the topic in the files.
    client.post("/v1/memory/add", "{'text':'The pin is 4711 '}");
    const auto isSent = [] {
        return enriched("[{'role':'user','content':'Hi'}]")[0]["content"].toString().contains("4711");
    };
    const auto remove = [&] { return client.send("DELETE", "/v1/memory", R"({"id":1})").status; };

    const QString knowledge = Paths::memoryFolder() + "/knowledge.json";
    // A directory in place of knowledge.json makes saving fail. The deletion must then report an
    // error and leave the memory in the index, so that it can be tried again.
    ASSERT_TRUE(QFile::remove(knowledge) && QDir().mkdir(knowledge));
    EXPECT_EQ(remove(), 500);
    EXPECT_EQ(client.get("/v1/memory/stats").json()["totalMemories"], 1);

    ASSERT_TRUE(QDir().rmdir(knowledge));
    EXPECT_EQ(remove(), 200);
    // Covers the current topic as well, which would otherwise carry the PIN into the prompt.
    EXPECT_FALSE(isSent());
    // The built-in facts, marked "seed", must outlive the deletion.
    EXPECT_THAT(readFile(knowledge), testing::AllOf(Holds("seed"), testing::Not(Holds("4711"))));
}

TEST_F(MemoryRouterTest, RefusesMalformedRequests)
{
    EXPECT_EQ(client.post("/v1/memory/search", "{'query':1}").error(), "Missing 'query'");
    EXPECT_EQ(client.post("/v1/memory/add", "{}").error(), "Missing 'text'");
    // Too large for a float and therefore refused, while 1000 is merely clamped.
    EXPECT_EQ(client.post("/v1/memory/add", "{'text':'a','importance':1e300}").error(), "Invalid 'importance'");
    const QByteArray longest(8000, 'x');
    // The limit is inclusive: 8000 characters pass, and one more is refused.
    EXPECT_EQ(client.post("/v1/memory/add", "{'text':'" + longest + "'}").json()["status"], "added");
    EXPECT_EQ(client.post("/v1/memory/add", "{'text':'y" + longest + "'}").error(),
              "'text' is longer than 8000 characters");
    EXPECT_EQ(client.post("/v1/memory/add", "{'text':'a','category':'y" + longest + "'}").error(),
              "'category' is longer than 8000 characters");
    EXPECT_EQ(client.send("DELETE", "/v1/memory", R"({"id":"1"})").error(), "Missing 'id'");
}
