/*
 * Checks the vector index at three levels: the in-memory cache alone, the index fed by a fake
 * embedding server, and the rows that end up in vectors.db. The cache tests call it directly,
 * while the fixture tests run the index on the memory thread and must initialize it first, since
 * an add before that is refused. An add fetches an embedding from /api/embed and then has to land
 * in both the database and the cache. The tests therefore compare the index's own count with rows
 * read through a second connection.
 */
#include "tests/memory/MemoryFixture.h"

#include <QDir>

#include <random>

using testing::ElementsAre;
using MemoryIndexTest = MemoryFixture;

namespace {

IndexEntry entry(qint64 id, Embedding embedding, float importance, const QString &category = "fact")
{
    return {{.id = id, .category = category, .importance = importance}, std::move(embedding)};
}

QList<qint64> idsOf(const QList<SearchResult> &results)
{
    QList<qint64> ids;
    std::ranges::transform(results, std::back_inserter(ids), &SearchResult::id);
    return ids;
}

// The reference for a score: cosine similarity weighted 0.7 plus importance weighted 0.3. It
// divides by both lengths, so it suits only nonzero vectors of equal size. It sums floats in index
// order, and the test below demands exact equality, so reordering the arithmetic here can break it
// in the last bit.
float plainScore(const Embedding &query, const IndexEntry &memory)
{
    float dot = 0;
    float querySquares = 0;
    float memorySquares = 0;
    for (size_t i = 0; i < query.size(); ++i) {
        dot += query[i] * memory.embedding[i];
        querySquares += query[i] * query[i];
        memorySquares += memory.embedding[i] * memory.embedding[i];
    }
    return dot / (std::sqrt(querySquares) * std::sqrt(memorySquares)) * 0.7F + memory.importance * 0.3F;
}

} // namespace

TEST(MemoryCache, BlendsSimilarityAndImportance)
{
    // For {3, 4} and {6, 8} the dot product is 50 and the lengths are 5 and 10, so the similarity
    // is 1 and the score 0.7 + 0.5 * 0.3 = 0.85. Opposite vectors give -0.7 + 0.15. A zero, empty
    // or differently sized vector counts as similarity 0, which leaves 0.15.
    const std::tuple<Embedding, Embedding, float> cases[] = {
        {{3, 4}, {6, 8}, 0.85F}, {{1, 0}, {-2, 0}, -0.55F},  {{1, 0}, {0, 1}, 0.15F}, {{1, 0}, {0, 0}, 0.15F},
        {{1, 0}, {}, 0.15F},     {{1, 0}, {1, 0, 0}, 0.15F}, {{}, {}, 0.15F},
    };
    for (const auto &[query, vector, score] : cases) {
        MemoryCache cache;
        cache.append(entry(1, vector, 0.5F));
        // The minimum score of -1 lets the negative case through.
        const QList<SearchResult> results = cache.search(query, {1, -1});
        ASSERT_EQ(results.size(), 1);
        EXPECT_FLOAT_EQ(results.first().score, score);
    }
}

TEST(MemoryCache, KeepsToItsLimitsAndToTheOrderOfAdding)
{
    MemoryCache cache;
    cache.append(entry(1, {0, 1}, 1));
    cache.append(entry(2, {1, 0}, 0, "project"));
    cache.append(entry(3, {0, 1}, 1));
    cache.append(entry(4, {0, 1}, 0.9F));
    const auto found = [&](const SearchLimits &limits) { return idsOf(cache.search({1, 0}, limits)); };

    // The scores are 0.7 for id 2, 0.3 for ids 1 and 3, and 0.27 for id 4. The minimum is thus
    // inclusive, and equal scores keep the order of adding.
    EXPECT_THAT(found({10, 0.3F}), ElementsAre(2, 1, 3));
    EXPECT_THAT(found({2, 0}), ElementsAre(2, 1));
    EXPECT_THAT(found({-1, 0}), ElementsAre());
    // Category names match by exact case, so "Fact" finds no "fact" entry.
    EXPECT_THAT(found({10, 0, QStringList{"project", "Fact"}}), ElementsAre(2));
    // An empty list admits no category, whereas leaving the list out admits all of them.
    EXPECT_THAT(found({10, 0, QStringList()}), ElementsAre());

    cache.remove({1});
    // If the new entry took the place freed by id 1, it would come before id 3 in the tie.
    cache.append(entry(5, {0, 1}, 1));
    EXPECT_THAT(found({10, 0.3F}), ElementsAre(2, 3, 5));
}

TEST(MemoryCache, ScoresExactlyAsAPlainLoopThroughAddsAndRemovals)
{
    std::mt19937 random(7);
    const auto randomVector = [&] {
        // 77 is no multiple of 4, 8 or 16, so a loop that works in such blocks has a remainder to
        // handle as well.
        Embedding vector(77);
        std::ranges::generate(vector, [&] { return std::normal_distribution<float>()(random); });
        return vector;
    };
    MemoryCache cache;
    std::map<qint64, IndexEntry> held;
    for (qint64 id = 1; id <= 300; ++id) {
        cache.append(held[id] = entry(id, randomVector(), float(id % 10) / 10));
        // Removes from the middle while entries are still being added: id 3 removes 1, id 6
        // removes 3, id 9 removes 4. The 100 removals hit different ids and leave 200 entries.
        if (id % 3 == 0) {
            cache.remove({id / 2});
            held.erase(id / 2);
        }
    }
    const Embedding query = randomVector();
    const QList<SearchResult> results = cache.search(query, {1000, -1});
    EXPECT_EQ(results.size(), std::ssize(held));
    EXPECT_TRUE(std::ranges::is_sorted(results, std::greater(), &SearchResult::score));
    for (const SearchResult &result : results) {
        EXPECT_EQ(result.score, plainScore(query, held.at(result.id)));
    }
}

TEST_F(MemoryIndexTest, StoresEachTextOnce)
{
    EXPECT_EQ(MemoryDatabase::textHash(" ABC\n"), "b885c8b");
    EXPECT_EQ(add("not ready"), std::nullopt);
    initializeIndex();
    EXPECT_EQ(add(" \n\t"), std::nullopt);
    EXPECT_EQ(add(" It's Tea; -- "), 1);
    // Letter case and outer spaces don't make a new text. The duplicate is found before an
    // embedding is requested, hence the single request below.
    EXPECT_EQ(add("it's tea; --"), std::nullopt);
    EXPECT_EQ(ollama.received("/api/embed").size(), 1);

    // Two different texts share this hash and both must be stored, so an equal hash alone doesn't
    // prove a duplicate.
    ASSERT_EQ(MemoryDatabase::textHash("ar"), MemoryDatabase::textHash("c0"));
    // Importance is clamped to the range 0 to 1, so 50 becomes 1 and -1 becomes 0. NaN has no
    // place in that range and is refused.
    EXPECT_TRUE(add("ar", 50) && add("c0", -1));
    EXPECT_EQ(add("not a number", std::numeric_limits<float>::quiet_NaN()), std::nullopt);
    EXPECT_THAT(rows(), ElementsAre(" It's Tea; -- |fact|test|0.5", "ar|fact|test|1", "c0|fact|test|0"));
    EXPECT_EQ(permissionsOf(folder + "/vectors.db"), 0600U);
    EXPECT_EQ(permissionsOf(folder + "/vectors.db-wal"), 0600U);
}

TEST_F(MemoryIndexTest, EmbedsNoQueryWhileItIsEmpty)
{
    initializeIndex();
    const auto search = [&] { return onServices([&] { return index.search("tea", {10, 0.2F}); }); };
    EXPECT_THAT(search(), ElementsAre());
    EXPECT_THAT(ollama.received("/api/embed"), ElementsAre());
    EXPECT_THAT(logLines("[MemoryIndex] Search completed"), ElementsAre(Holds("ms — 0 results")));

    add("Likes tea");
    EXPECT_EQ(search().size(), 1);
    // One request for the add and one for the search that now has something to find.
    EXPECT_EQ(ollama.received("/api/embed").size(), 2);
}

TEST_F(MemoryIndexTest, TwoAddsThatOverlapStoreOne)
{
    initializeIndex();
    // With the answers held back, neither add can see a stored row of the other when it first
    // checks for duplicates.
    ollama.hold("/api/embed");
    int finished = 0;
    const auto addOnce = [&]() -> QCoro::Task<> {
        co_await Async::onMemoryThread([&] { return index.add({.text = "same"}); });
        ++finished;
    };
    addOnce();
    addOnce();
    // Waiting for the second request before answering the first ensures that both adds are under
    // way.
    ollama.waitFor("/api/embed", 1).reply(200, FakeAnswers::embedding({1}));
    ollama.waitFor("/api/embed", 0).reply(200, FakeAnswers::embedding({1}));
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(index.count(), 1);
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(MemoryIndexTest, ReadsTheFirstEmbeddingHoweverItIsLaidOut)
{
    initializeIndex();
    // Line breaks, spaces, exponents and other keys must not matter, and the second vector is
    // ignored.
    ollama.on("/api/embed", 200,
              jsonText("{'model':'m',\n 'embeddings' : [\n [ -0.25 ,\r\n\t1E-2,3 ], [9]],'total_duration':7}"));
    add("text");
    Embedding stored;
    ASSERT_TRUE(database()->loadAllEntries([&](const IndexEntry &row) { stored = row.embedding; }));
    EXPECT_THAT(stored, ElementsAre(-0.25F, 0.01F, 3.0F));
}

TEST_F(MemoryIndexTest, StoresNothingWithoutAnEmbedding)
{
    initializeIndex();
    const auto expectRefusal = [&](int status, const QByteArray &embeddings) {
        ollama.on("/api/embed", status, R"({"embeddings":)" + embeddings + '}');
        EXPECT_EQ(add(QString(3000, u'x')), std::nullopt) << embeddings.constData();
    };
    // A usable body doesn't count when the status is an error.
    expectRefusal(500, "[[1]]");
    // 1e300 doesn't fit a float. 1e30 does, but its square doesn't, so the vector would have no
    // finite length.
    for (const char *embeddings :
         {"null", "[]", "[[]]", R"([["1"]])", "[[1,2", "[[1,]]", "[[1 2]]", "[[NaN]]", "[[1,1e300]]", "[[1,1e30]]"}) {
        expectRefusal(200, embeddings);
    }
    // Only the first 2048 of the 3000 characters are sent.
    EXPECT_EQ(ollama.last("/api/embed").json(),
              (QJsonObject{{"model", "nomic-embed-text"}, {"input", QString(2048, u'x')}}));
    EXPECT_EQ(logLines("Embedding").last(), "[MemoryIndex] Embedding failed for: " + QString(60, u'x') + "...");
}

TEST_F(MemoryIndexTest, ReloadsEveryRowAndNeverReusesAnId)
{
    initializeIndex();
    add("green tea");
    // Row 2 has an unreadable date and two stray bytes after its two floats; row 3 has too few
    // bytes for even one float. Both must still load.
    ASSERT_TRUE(database()->exec(
        "INSERT INTO memories VALUES (2, 'odd', 'c', 's', 'yesterday', 0, x'0000803F000000C0FFFF', 'h'), "
        "(3, 'short', 'c', 's', '2025-03-01T14:05:09Z', 0, x'010203', 'h')"));
    // This takes id 4, the highest, and is then removed. The restarted index must still go on with
    // 5.
    add("removed");
    ASSERT_TRUE(onMemory([&] { return index.remove(4); }));

    QList<IndexEntry> loaded;
    ASSERT_TRUE(database()->loadAllEntries([&](const IndexEntry &row) { loaded << row; }));
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_THAT(loaded[1].embedding, ElementsAre(1.0F, -2.0F));
    EXPECT_TRUE(loaded[1].timestamp.isValid());
    EXPECT_THAT(loaded[2].embedding, ElementsAre());
    EXPECT_EQ(loaded[2].timestamp, QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC));

    auto &restarted = makeService<MemoryIndex>(folder);
    onMemory([&] { return restarted.initialize(); });
    EXPECT_EQ(logLines("Ready").last(), "[MemoryIndex] Ready — 3 memories indexed");
    // Row 2 scores about 0.447 * 0.7 = 0.31 and passes the minimum of 0.2; row 3 has no vector and
    // scores 0.
    EXPECT_THAT(idsOf(onServices([&] { return restarted.search("tea", {10, 0.2F}); })), ElementsAre(1, 2));
    EXPECT_EQ(onMemory([&] { return restarted.add({.text = "next"}); }), 5);
}

TEST_F(MemoryIndexTest, ForgetsOnlyWhatTheDatabaseDeleted)
{
    initializeIndex();
    add("low", 0.05F);
    add("stuck", 0.05F);
    add("at the limit", 0.1F);
    ASSERT_TRUE(database()->exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON memories WHEN old.id = 2 BEGIN SELECT RAISE(ABORT, 'no'); END"));

    EXPECT_FALSE(onMemory([&] { return index.remove(2); }));
    EXPECT_TRUE(onMemory([&] { return index.remove(99); }));
    // The trigger aborts the purge at row 2, so row 1 stays as well, and the cache must keep both.
    onMemory([&] { return index.purgeBelow(0.1F); });
    EXPECT_EQ(index.count(), 3);
    EXPECT_EQ(rows().size(), 3);

    ASSERT_TRUE(database()->exec("DROP TRIGGER refuse"));
    onMemory([&] { return index.purgeBelow(0.1F); });
    // The limit is exclusive: an importance of exactly 0.1 survives.
    EXPECT_EQ(index.count(), 1);
    EXPECT_THAT(rows(), ElementsAre("at the limit|fact|test|0.1"));
    EXPECT_THAT(logLines("Purged"), ElementsAre("[MemoryIndex] Purged 0 low-importance memories",
                                                "[MemoryIndex] Purged 2 low-importance memories"));
}

TEST_F(MemoryIndexTest, KeepsACorruptDatabaseAsideAndBeginsANewOne)
{
    writeFile(folder + "/vectors.db", "");
    // The connection closes at the end of this statement, which moves the row from the write-ahead
    // log into the file read next.
    ASSERT_TRUE(database()->insert({{.text = "precious"}, {1, 0}}));
    const QByteArray sound = readFile(folder + "/vectors.db");
    constexpr qsizetype pageSize = 4096;

    // The header, the table, and the indexes that loading never reads.
    for (qsizetype page = 0; page < sound.size() / pageSize; ++page) {
        const QDir damagedFolder(inHome(QString::number(page)));
        const QByteArray damaged = QByteArray(sound).replace(page * pageSize, pageSize, QByteArray(pageSize, 'x'));
        writeFile(damagedFolder.filePath("vectors.db"), damaged);

        auto &started = makeService<MemoryIndex>(damagedFolder.path());
        onMemory([&] { return started.initialize(); });
        // Id 1 shows that the new database starts empty.
        EXPECT_EQ(onMemory([&] { return started.add({.text = "new"}); }), 1) << page;
        const QString aside = damagedFolder.filePath(damagedFolder.entryList({"vectors.db.unreadable-*"}).value(0));
        EXPECT_TRUE(readFile(aside) == damaged) << page;
        EXPECT_THAT(logLines(aside), ElementsAre("[MemoryIndex] vectors.db is corrupt — kept as " + aside));
    }
}

TEST_F(MemoryIndexTest, ALockedDatabaseIsNotCorrupt)
{
    writeFile(folder + "/vectors.db", "");
    const auto holder = database();
    // In exclusive mode the lock taken by the insert lasts until the holder closes. A busy
    // database must not be mistaken for a corrupt one, or its memories would be set aside.
    ASSERT_TRUE(holder->exec("PRAGMA locking_mode=EXCLUSIVE") && holder->insert({{.text = "precious"}, {1, 0}}));
    EXPECT_FALSE(MemoryDatabase::isCorrupt(folder + "/vectors.db"));
}

TEST_F(MemoryIndexTest, IsNotReadyUntilItsDatabaseLoads)
{
    // A directory in place of the file makes opening fail. Once it is gone, initializing again
    // must succeed.
    QDir().mkpath(folder + "/vectors.db");
    initializeIndex();
    EXPECT_FALSE(index.isReady());

    QDir().rmdir(folder + "/vectors.db");
    initializeIndex();
    EXPECT_TRUE(index.isReady());
}
