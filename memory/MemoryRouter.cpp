#include "memory/MemoryRouter.h"

#include "core/ChatContent.h"
#include "core/Text.h"
#include "memory/MemoryArmy.h"
#include "memory/MemoryPrompts.h"
#include "platform/Log.h"

#include <charconv>

namespace {

constexpr qint64 maxSearchResults = 1000;

/// Only the words: the marker that stands for an image would be noise in a search.
QString extractText(const QJsonValue &content)
{
    std::optional<Json::Objects> parts = Json::objects(content);
    if (!parts) {
        return content.toString();
    }
    parts->removeIf([](const QJsonObject &part) { return part["type"] != "text"; });
    return extractTextContent(Json::array(*parts)).value_or(QString());
}

QJsonValue withContext(const QJsonValue &content, const QString &context)
{
    if (!content.isArray()) {
        return content.toString() + "\n\n" + context;
    }
    QJsonArray parts = content.toArray();
    parts.append(QJsonObject{{"type", "text"}, {"text", "\n\n" + context}});
    return parts;
}

/// 0.7 rather than the 0.699999988079071 that widening would give.
double shortestDecimal(float value)
{
    std::array<char, 32> digits{};
    const char *end = std::to_chars(digits.begin(), digits.end(), value).ptr;
    return QByteArrayView(digits.begin(), end).toDouble();
}

} // namespace

MemoryRouter &MemoryRouter::shared()
{
    static auto *const router = new MemoryRouter;
    return *router;
}

MemoryRouter::MemoryRouter()
    : m_index(MemoryIndex::shared())
    , m_manager(MemoryManager::shared())
    , m_army(MemoryArmy::shared())
{
}

QCoro::Task<> MemoryRouter::initialize()
{
    co_await m_army.start();
    // So that no request waits for the files.
    co_await Async::onMemoryThread([this] { return m_manager.ensureLoaded(); });
    if (!m_isReady.exchange(true)) {
        Log::line("[MemoryRouter] Initialized and ready");
    }
}

QCoro::Task<QJsonObject> MemoryRouter::enrichRequest(QJsonObject body)
{
    Json::Objects messages = Json::objectsOrEmpty(body.value(u"messages"));
    const QString userText = extractText(lastUserContent(messages));
    if (!m_isReady || userText.isEmpty()) {
        co_return body;
    }
    QString recalled = co_await m_army.searcherRetrieve(userText, messages);
    if (recalled.isEmpty()) {
        recalled = co_await m_manager.assembleMemoryPrompt();
    }

    const QString context = MemoryPrompts::coreIdentity() + "\n\n" + recalled;
    if (QJsonObject &first = messages.first(); first.value(u"role") == "system") {
        first.insert(u"content", withContext(first.value(u"content"), context));
    } else {
        messages.prepend({{"role", "system"}, {"content", context}});
    }
    body.insert(u"messages", Json::array(messages));
    co_return body;
}

QCoro::Task<> MemoryRouter::processExchange(QString userMessage, QString assistantResponse)
{
    // Counted at once: statistics asked for after the answer include the exchange.
    const qint64 exchangeNumber = m_army.countExchange();
    co_await Async::onMemoryThread([&] { return learn(exchangeNumber, userMessage, assistantResponse); });
}

QCoro::Task<> MemoryRouter::learn(qint64 exchangeNumber, QString userMessage, QString assistantResponse)
{
    co_await m_army.librarianProcess(exchangeNumber, userMessage, assistantResponse);
    co_await m_manager.extractFromExchange(userMessage, assistantResponse);
}

QCoro::Task<QJsonArray> MemoryRouter::searchMemories(QString query, qint64 topK)
{
    const QList<SearchResult> results = co_await m_index.search(query, {std::min(topK, maxSearchResults), 0.2F});
    QJsonArray hits;
    for (const SearchResult &result : results) {
        hits.append(QJsonObject{
            {"id", result.id},
            {"text", result.text},
            {"category", result.category},
            {"source", result.source},
            {"timestamp", Text::isoDate(result.timestamp)},
            {"importance", shortestDecimal(result.importance)},
            {"score", shortestDecimal(result.score)},
        });
    }
    co_return hits;
}

QCoro::Task<bool> MemoryRouter::addMemory(QString text, QString category, float importance)
{
    const std::optional<qint64> id = co_await Async::onMemoryThread([&] {
        return m_index.add({.text = text, .category = category, .source = "manual", .importance = importance});
    });
    co_return id.has_value();
}

QCoro::Task<bool> MemoryRouter::removeMemory(qint64 id)
{
    co_return co_await Async::onMemoryThread([this, id]() -> QCoro::Task<bool> {
        // The files first: should they refuse, the id is still there to try again with.
        const std::optional<Memory> memory = co_await m_index.find(id);
        if (memory && !co_await m_manager.forget(*memory)) {
            co_return false;
        }
        co_return co_await m_index.remove(id);
    });
}

QCoro::Task<QJsonObject> MemoryRouter::getStats()
{
    const CategoryCounts counts = co_await m_index.categoryCounts();
    QJsonObject categories;
    qint64 total = 0;
    for (const auto &[category, count] : counts.asKeyValueRange()) {
        categories.insert(category, count);
        total += count;
    }
    co_return QJsonObject{
        {"totalMemories", total},
        {"categories", categories},
        {"army", m_army.getStats()},
        {"isReady", m_isReady && m_index.isReady()},
    };
}

QCoro::Task<> MemoryRouter::triggerRepair()
{
    co_await Async::onMemoryThread([this] { return m_army.runRepairCycle(); });
}
