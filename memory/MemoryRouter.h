#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>

#include <atomic>

class MemoryArmy;
class MemoryIndex;
class MemoryManager;

/// The memory system's one entry for the gateway. Called on the service thread: recall, searches and statistics are
/// answered there, from what the memory thread has published, and whatever learns or changes is done on the memory
/// thread.
class MemoryRouter
{
public:
    static MemoryRouter &shared();

    QCoro::Task<> initialize();
    [[nodiscard]] bool isReady() const { return m_isReady; }

    /// The chat body with the persona and what is remembered in its first system message.
    /// Unchanged until the memory is ready, and when the last user message has no text.
    QCoro::Task<QJsonObject> enrichRequest(QJsonObject body);
    /// Counts an answered exchange, and learns from it on the memory thread; nobody needs to wait for that.
    QCoro::Task<> processExchange(QString userMessage, QString assistantResponse);

    QCoro::Task<QJsonArray> searchMemories(QString query, qint64 topK);
    /// Answers whether the memory was stored.
    QCoro::Task<bool> addMemory(QString text, QString category, float importance);
    /// Removes it from the index and from the files. Answers whether no memory has this id any more.
    QCoro::Task<bool> removeMemory(qint64 id);
    QCoro::Task<QJsonObject> getStats();
    QCoro::Task<> triggerRepair();

private:
    MemoryRouter();

    QCoro::Task<> learn(qint64 exchangeNumber, QString userMessage, QString assistantResponse);

    MemoryIndex &m_index;
    MemoryManager &m_manager;
    MemoryArmy &m_army;
    std::atomic<bool> m_isReady = false;
};
