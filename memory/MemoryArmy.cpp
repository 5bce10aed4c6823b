#include "memory/MemoryArmy.h"

#include "core/Text.h"
#include "http/LocalModelServer.h"
#include "memory/MemoryImport.h"
#include "memory/MemoryLimits.h"
#include "memory/MemoryPrompts.h"
#include "platform/Log.h"

#include <QCoroTimer>
#include <QElapsedTimer>

namespace {

constexpr auto librarianModel = LocalModelServer::defaultModel;
constexpr auto searcherModel = "llama3.2:3b";
constexpr qint64 exchangesPerRepair = 20;
constexpr qsizetype purgeAboveCount = 5000;
constexpr float purgeBelowImportance = 0.1F;

QElapsedTimer startTimer()
{
    QElapsedTimer timer;
    timer.start();
    return timer;
}

QString searchQuery(const QString &userMessage, const Json::Objects &history)
{
    QStringList recent;
    for (const QJsonObject &message : history.last(std::min<qsizetype>(history.size(), 4))) {
        if (const std::optional<QString> content = Json::text(message["content"])) {
            recent.append(Text::firstCharacters(*content, 200));
        }
    }
    const QString context = recent.join(u' ');
    return context.isEmpty() ? userMessage : userMessage + ' ' + context;
}

bool asksToRecall(const QString &userMessage)
{
    static constexpr std::array phrases{u"remember when",   u"remember that", u"you remember",
                                        u"we talked about", u"last time",     u"you said"};
    const QString message = userMessage.toLower();
    return std::ranges::any_of(phrases, [&](QStringView phrase) { return message.contains(phrase); });
}

QString describe(const CategoryCounts &counts)
{
    QStringList entries;
    for (const auto &[category, count] : counts.asKeyValueRange()) {
        entries.append('"' + category + "\": " + QString::number(count));
    }
    return entries.isEmpty() ? "[:]" : '[' + entries.join(u", ") + ']';
}

} // namespace

MemoryArmy &MemoryArmy::shared()
{
    static auto *const army = new MemoryArmy(MemoryIndex::shared(), MemoryManager::shared());
    return *army;
}

MemoryArmy::MemoryArmy(MemoryIndex &index, MemoryManager &manager, ArmySchedule schedule, InstalledModels &models)
    : m_index(index)
    , m_manager(manager)
    , m_schedule(schedule)
    , m_models(models)
{
}

template<typename Change>
auto MemoryArmy::changeStats(Change change)
{
    const std::scoped_lock lock(m_statsLock);
    return change(m_stats);
}

QCoro::Task<> MemoryArmy::start()
{
    // Running as soon as anyone asks, also for those who ask on another thread meanwhile.
    m_isRunning = true;
    co_await Async::onMemoryThread([this]() -> QCoro::Task<> {
        if (!std::exchange(m_isDeploying, true)) {
            m_deployment = deploy();
        }
        co_await m_deployment;
    });
}

QCoro::Task<> MemoryArmy::deploy()
{
    co_await m_index.initialize();
    co_await migrateExistingMemories(m_index, m_manager);
    startRepairer();
    startWatcher();
    Log::line(QString("[Army] Zedoro Duvu deployed — %1 memories indexed").arg(m_index.count()));
}

QCoro::Task<QString> MemoryArmy::searcherRetrieve(QString userMessage, Json::Objects conversationHistory)
{
    const QElapsedTimer timer = startTimer();
    const bool isExplicitRecall = asksToRecall(userMessage);
    const QList<SearchResult> results =
        co_await m_index.search(searchQuery(userMessage, conversationHistory),
                                isExplicitRecall ? SearchLimits{15, 0.2F} : SearchLimits{8, 0.35F});
    changeStats([](ArmyStats &stats) {
        ++stats.searchesPerformed;
        stats.lastSearcherRun = QDateTime::currentDateTimeUtc();
    });

    if (results.isEmpty()) {
        Log::line(QString("[Searcher] No relevant memories found (%1ms)").arg(timer.elapsed()));
        co_return {};
    }
    Log::line(QString("[Searcher] Found %1 memories in %2ms (top score: %3)")
                  .arg(results.size())
                  .arg(timer.elapsed())
                  .arg(double(results.first().score), 0, 'f', 2));
    co_return MemoryPrompts::formatMemoriesForPrompt(results, isExplicitRecall, co_await m_manager.ownerName());
}

QCoro::Task<> MemoryArmy::librarianProcess(QString userMessage, QString assistantResponse)
{
    return librarianProcess(countExchange(), std::move(userMessage), std::move(assistantResponse));
}

QCoro::Task<> MemoryArmy::librarianProcess(qint64 exchangeNumber, QString userMessage, QString assistantResponse)
{
    Q_ASSERT(Async::runsOn(Async::memoryContext()));
    const QElapsedTimer timer = startTimer();

    const QString extracted = co_await queryOllama(
        librarianModel, MemoryPrompts::extractMemories(userMessage, assistantResponse), LocalModelServer::Format::json);
    qint64 stored = co_await m_index.addAll(parseExtracted(extracted));

    const QString summary = co_await queryOllama(
        searcherModel, MemoryPrompts::summarizeEpisode(userMessage, assistantResponse), LocalModelServer::Format::text);
    if (summary.size() <= MemoryLimits::textLength
        && co_await m_index.add(
            {.text = summary.trimmed(), .category = "episode", .source = "librarian", .importance = 0.6F})) {
        ++stored;
    }

    changeStats([&](ArmyStats &stats) {
        stats.memoriesExtracted += stored;
        stats.lastLibrarianRun = QDateTime::currentDateTimeUtc();
    });
    Log::line(QString("[Librarian] Extracted %1 memories in %2ms").arg(stored).arg(timer.elapsed()));
    if (exchangeNumber % exchangesPerRepair == 0) {
        runRepairCycle();
    }
}

QCoro::Task<QString> MemoryArmy::queryOllama(QString model, QString prompt, LocalModelServer::Format format)
{
    if (!co_await m_models.has(model)) {
        co_return {};
    }
    const Upstream::Reply reply = co_await LocalModelServer::generate(model, prompt, format);
    co_return LocalModelServer::generatedText(reply).value_or(QString());
}

QList<Memory> MemoryArmy::parseExtracted(const QString &answer)
{
    // Asked for a list, a model in JSON mode often wraps it in an object.
    const QJsonValue json = Json::parse(answer.toUtf8());
    std::optional<Json::Objects> items;
    for (const QJsonValue &candidate : {json, json["memories"], json["facts"], json["items"]}) {
        if (!items) {
            items = Json::objects(candidate);
        }
    }

    QList<Memory> memories;
    for (const QJsonObject &item : items.value_or(Json::Objects())) {
        const QString text = item["text"].toString();
        const std::optional<float> importance = MemoryIndex::validImportance(item["importance"].toDouble(0.5));
        const QString category = item["category"].toString("fact");
        const bool fits = std::max(text.size(), category.size()) <= MemoryLimits::textLength;
        if (!text.isEmpty() && importance && fits && memories.size() < MemoryLimits::itemsPerAnswer) {
            memories.append({
                .text = text,
                .category = category,
                .source = "conversation",
                .importance = *importance,
            });
        }
    }
    return memories;
}

QCoro::Task<> MemoryArmy::runRepairCycle()
{
    Q_ASSERT(Async::runsOn(Async::memoryContext()));
    if (m_repairCycle.isReady()) {
        m_repairCycle = repair();
    }
    co_await m_repairCycle;
}

QCoro::Task<> MemoryArmy::repair()
{
    const QElapsedTimer timer = startTimer();
    Log::line("[Repairer] Starting repair cycle...");
    if (m_index.count() > purgeAboveCount) {
        co_await m_index.purgeBelow(purgeBelowImportance);
    }
    changeStats([](ArmyStats &stats) {
        ++stats.repairCycles;
        stats.lastRepairRun = QDateTime::currentDateTimeUtc();
    });
    Log::line(
        QString("[Repairer] Cycle complete in %1ms — removed 0 dupes, compressed 0 episodes").arg(timer.elapsed()));
}

QCoro::Task<> MemoryArmy::startRepairer()
{
    co_await QCoro::sleepFor(m_schedule.repairerDelay);
    while (true) {
        co_await QCoro::sleepFor(m_schedule.repairInterval);
        co_await runRepairCycle();
    }
}

QCoro::Task<> MemoryArmy::startWatcher()
{
    while (true) {
        co_await QCoro::sleepFor(m_schedule.watchInterval);
        co_await watcherCheck();
    }
}

QCoro::Task<> MemoryArmy::watcherCheck()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime lastRepairRun = changeStats([&](ArmyStats &stats) {
        stats.lastWatcherRun = now;
        return stats.lastRepairRun;
    });
    const CategoryCounts counts = co_await m_index.categoryCounts();
    Log::line("[Watcher] Health check — " + QString::number(m_index.count()) + " memories (" + describe(counts) + ')');

    if (!lastRepairRun.isValid() || lastRepairRun.msecsTo(now) > m_schedule.repairOverdue.count()) {
        Log::line("[Watcher] Triggering scheduled repair cycle");
        co_await runRepairCycle();
    }

    const Upstream::Reply tags = co_await m_models.refresh();
    if (tags.failure || tags.status != 200) {
        Log::line("[Watcher] ⚠️ Ollama not responding — memory extraction will fail");
    }
    const auto isEmbeddingModel = [](const QString &name) { return name.startsWith(LocalModelServer::embeddingModel); };
    if (std::ranges::none_of(LocalModelServer::modelNames(tags).value_or(QStringList()), isEmbeddingModel)) {
        Log::line("[Watcher] ⚠️ nomic-embed-text not available — run: ollama pull nomic-embed-text");
    }
}

QJsonObject MemoryArmy::getStats() const
{
    const auto when = [](const QDateTime &date) { return date.isValid() ? Text::isoDate(date) : "never"; };
    const std::scoped_lock lock(m_statsLock);
    return {
        {"memoriesExtracted", m_stats.memoriesExtracted},
        {"searchesPerformed", m_stats.searchesPerformed},
        {"repairCycles", m_stats.repairCycles},
        {"duplicatesRemoved", 0},
        {"memoriesCompressed", 0},
        {"lastLibrarianRun", when(m_stats.lastLibrarianRun)},
        {"lastSearcherRun", when(m_stats.lastSearcherRun)},
        {"lastRepairRun", when(m_stats.lastRepairRun)},
        {"lastWatcherRun", when(m_stats.lastWatcherRun)},
        {"conversationCount", m_conversationCount.load()},
        {"isRunning", m_isRunning.load()},
    };
}
