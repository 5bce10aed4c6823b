#include "memory/MemoryIndex.h"

#include "core/Text.h"
#include "http/LocalModelServer.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <charconv>
#include <cmath>
#include <future>

namespace {

/// So few are searched in less time than the way to the pool and back takes.
constexpr qsizetype maxCountReadInPlace = 256;

/// The first list in "embeddings". Every chat waits for this, and Qt's JSON parser takes several times as long.
std::optional<Embedding> parseEmbedding(const QByteArray &body)
{
    constexpr std::string_view key = R"("embeddings")";
    const qsizetype keyAt = body.indexOf(key);
    if (keyAt < 0) {
        return std::nullopt;
    }
    const char *at = body.begin() + keyAt + key.size();
    // Passes the mark if it comes next, and the white space around it. A QByteArray ends with a zero.
    const auto skip = [&](char mark) {
        const auto skipSpace = [&] {
            while (std::isspace(uchar(*at))) {
                ++at;
            }
        };
        skipSpace();
        if (*at != mark) {
            return false;
        }
        ++at;
        skipSpace();
        return true;
    };
    if (!skip(':') || !skip('[') || !skip('[')) {
        return std::nullopt;
    }
    Embedding embedding;
    while (!skip(']')) {
        if (!embedding.empty() && !skip(',')) {
            return std::nullopt;
        }
        double component = 0;
        const auto [end, error] = std::from_chars(at, body.end(), component);
        if (error != std::errc() || !std::isfinite(component)) {
            return std::nullopt;
        }
        embedding.push_back(float(component));
        at = end;
    }
    return embedding;
}

QCoro::Task<std::optional<Embedding>> embed(QString text)
{
    const Upstream::Reply reply = co_await LocalModelServer::embed(text);
    if (reply.failure) {
        Log::line("[MemoryIndex] Embed error: " + *reply.failure);
        co_return std::nullopt;
    }
    co_return reply.status == 200 ? parseEmbedding(reply.body) : std::nullopt;
}

} // namespace

MemoryIndex &MemoryIndex::shared()
{
    static auto *const index = new MemoryIndex(Paths::memoryFolder());
    return *index;
}

MemoryIndex::MemoryIndex(QString folder)
    : m_folder(std::move(folder))
{
}

std::optional<float> MemoryIndex::validImportance(double importance)
{
    const bool isFinite = std::abs(importance) <= double(std::numeric_limits<float>::max());
    return isFinite ? std::optional(std::clamp(float(importance), 0.0F, 1.0F)) : std::nullopt;
}

template<typename Work>
QCoro::Task<std::invoke_result_t<Work>> MemoryIndex::withDatabase(Work work)
{
    // The turns are those of one thread's coroutines.
    Q_ASSERT(Async::runsOn(Async::memoryContext()));
    const auto turn = co_await m_databaseTurn.lock();
    co_return co_await Async::onPool(std::move(work));
}

template<typename Work>
QCoro::Task<std::invoke_result_t<Work, const MemoryCache &>> MemoryIndex::withCache(Work work) const
{
    if (count() <= maxCountReadInPlace && m_cacheLock.tryLockForRead()) {
        const auto unlock = qScopeGuard([this] { m_cacheLock.unlock(); });
        co_return work(m_cache);
    }
    co_return co_await Async::onPool([&] {
        const QReadLocker lock(&m_cacheLock);
        // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): the analyzer does not model coroutines.
        return work(m_cache);
    });
}

QCoro::Task<> MemoryIndex::initialize()
{
    m_isReady = co_await withDatabase([this] { return m_database || load(); });
}

bool MemoryIndex::load()
{
    Files::makePrivateFolder(m_folder);
    const QString path = m_folder + "/vectors.db";
    std::unique_ptr<MemoryDatabase> database = MemoryDatabase::open(path);
    if (!database) {
        return false;
    }
    // Loading alone would miss the damage that only fails a later write. Side by side, the check adds no time.
    std::future<bool> isCorrupt = std::async(std::launch::async, MemoryDatabase::isCorrupt, path);
    MemoryCache loaded;
    bool isLoaded = database->loadAllEntries([&](const IndexEntry &entry) { loaded.append(entry); });
    if (isCorrupt.get()) {
        database.reset();
        loaded = {};
        database = MemoryDatabase::keepAside(path) ? MemoryDatabase::open(path) : nullptr;
        isLoaded = database != nullptr;
    }
    if (!isLoaded || !database->beginImportIfUnused()) {
        return false;
    }
    m_database = std::move(database);
    changeCache([&](MemoryCache &cache) { cache = std::move(loaded); });
    Log::line(QString("[MemoryIndex] Ready — %1 memories indexed").arg(count()));
    return true;
}

QCoro::Task<CategoryCounts> MemoryIndex::categoryCounts() const
{
    return withCache([](const MemoryCache &cache) { return cache.categoryCounts(); });
}

QCoro::Task<std::optional<Memory>> MemoryIndex::find(qint64 id) const
{
    return withCache([id](const MemoryCache &cache) { return cache.find(id); });
}

QCoro::Task<std::optional<qint64>> MemoryIndex::add(Memory memory)
{
    const std::optional<float> importance = validImportance(memory.importance);
    if (!m_isReady || !importance || memory.text.trimmed().isEmpty()
        || co_await withDatabase([&] { return m_database->isDuplicate(memory.text); })) {
        co_return std::nullopt;
    }
    std::optional<Embedding> embedding = co_await embed(memory.text);
    if (!embedding || !MemoryCache::isComparable(*embedding)) {
        Log::line("[MemoryIndex] Embedding failed for: " + Text::firstCharacters(memory.text, 60) + "...");
        co_return std::nullopt;
    }

    IndexEntry entry{std::move(memory), std::move(*embedding)};
    entry.importance = *importance;
    co_return co_await withDatabase([&] {
        // Another add may have stored the same text while we waited for the embedding.
        const std::optional<qint64> id = m_database->isDuplicate(entry.text) ? std::nullopt : m_database->insert(entry);
        if (id) {
            entry.id = *id;
            changeCache([&](MemoryCache &cache) { cache.append(entry); });
        }
        return id;
    });
}

QCoro::Task<qint64> MemoryIndex::addAll(QList<Memory> memories)
{
    qint64 stored = 0;
    for (Memory &memory : memories) {
        if (co_await add(std::move(memory))) {
            ++stored;
        }
    }
    co_return stored;
}

QCoro::Task<QList<SearchResult>> MemoryIndex::search(QString query, SearchLimits limits) const
{
    if (!m_isReady || query.isEmpty()) {
        co_return {};
    }
    // Where nothing can be found, the query need not be embedded.
    std::optional<Embedding> embedding;
    if (count() > 0) {
        embedding = co_await embed(query);
        if (!embedding) {
            Log::line("[MemoryIndex] Query embedding failed");
            co_return {};
        }
    }
    QElapsedTimer timer;
    timer.start();
    QList<SearchResult> results;
    if (embedding) {
        results = co_await withCache([&](const MemoryCache &cache) { return cache.search(*embedding, limits); });
    }
    Log::line(QString("[MemoryIndex] Search completed in %1ms — %2 results")
                  .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 1)
                  .arg(results.size()));
    co_return results;
}

QCoro::Task<bool> MemoryIndex::needsImport()
{
    return withDatabase([this] { return !m_database || m_database->isImportUnfinished(); });
}

QCoro::Task<QList<Memory>> MemoryIndex::leftToImport(QList<Memory> memories)
{
    co_await withDatabase([&] {
        memories.removeIf([this](const Memory &memory) {
            return memory.text.trimmed().isEmpty()
                || (m_database
                    && (m_database->isDuplicate(memory.text) || m_database->wasDeletedDuringImport(memory.text)));
        });
    });
    co_return memories;
}

QCoro::Task<bool> MemoryIndex::finishImport()
{
    return withDatabase([this] { return m_database && m_database->finishImport(); });
}

QCoro::Task<bool> MemoryIndex::remove(qint64 id)
{
    return withDatabase([this, id] { return removeRows({id}).has_value(); });
}

QCoro::Task<> MemoryIndex::purgeBelow(float importance)
{
    return withDatabase([this, importance] {
        const QList<qint64> ids =
            m_cache.idsWhere([&](const Memory &memory) { return memory.importance < importance; });
        const qint64 purged = removeRows(ids).value_or(0);
        Log::line(QString("[MemoryIndex] Purged %1 low-importance memories").arg(purged));
    });
}

QCoro::Task<qint64> MemoryIndex::removeFrom(QString source, QStringList texts)
{
    return withDatabase([this, source = std::move(source), texts = std::move(texts)] {
        const QList<qint64> ids = m_cache.idsWhere(
            [&](const Memory &memory) { return memory.source == source && texts.contains(memory.text); });
        return ids.isEmpty() ? 0 : removeRows(ids).value_or(0);
    });
}

std::optional<qint64> MemoryIndex::removeRows(const QList<qint64> &ids)
{
    const std::optional<qint64> deleted = m_database ? m_database->remove(ids) : std::nullopt;
    if (deleted) {
        changeCache([&](MemoryCache &cache) { cache.remove(ids); });
    }
    return deleted;
}

void MemoryIndex::changeCache(const std::function<void(MemoryCache &)> &change)
{
    const QWriteLocker lock(&m_cacheLock);
    change(m_cache);
    m_count = m_cache.size();
}
