#pragma once

#include "core/Json.h"
#include "http/LocalModelServer.h"
#include "memory/InstalledModels.h"
#include "memory/MemoryIndex.h"
#include "memory/MemoryManager.h"

#include <atomic>
#include <chrono>
#include <mutex>

struct ArmyStats {
    qint64 memoriesExtracted = 0;
    qint64 searchesPerformed = 0;
    qint64 repairCycles = 0;
    // Invalid until that work has run.
    QDateTime lastLibrarianRun;
    QDateTime lastSearcherRun;
    QDateTime lastRepairRun;
    QDateTime lastWatcherRun;
};

struct ArmySchedule {
    std::chrono::milliseconds repairerDelay = std::chrono::seconds(60);
    std::chrono::milliseconds repairInterval = std::chrono::hours(2);
    std::chrono::milliseconds watchInterval = std::chrono::minutes(5);
    /// The watcher starts a repair cycle when the last one is older than this.
    std::chrono::milliseconds repairOverdue = std::chrono::hours(6);
};

/// The memory's agents: the searcher recalls before a request, the librarian learns after it, and the repairer and
/// the watcher look after the index in the background. The searcher runs on the thread of the request, the others on
/// the memory thread, and their loops end with it.
class MemoryArmy
{
public:
    static MemoryArmy &shared();

    MemoryArmy(MemoryIndex &index, MemoryManager &manager, ArmySchedule schedule = {},
               InstalledModels &models = InstalledModels::shared());

    /// Readies the index and starts the loops, once; a later caller waits for that. On any thread.
    QCoro::Task<> start();

    /// The block of memories that bear on the message; empty when there are none. On any thread.
    QCoro::Task<QString> searcherRetrieve(QString userMessage, Json::Objects conversationHistory);
    /// Counts the exchange and learns from it.
    QCoro::Task<> librarianProcess(QString userMessage, QString assistantResponse);
    /// Counts an exchange, on any thread.
    qint64 countExchange() { return ++m_conversationCount; }
    /// Learns from an exchange that has been counted.
    QCoro::Task<> librarianProcess(qint64 exchangeNumber, QString userMessage, QString assistantResponse);

    /// A caller that finds a cycle running waits for that one.
    QCoro::Task<> runRepairCycle();

    /// On any thread.
    [[nodiscard]] QJsonObject getStats() const;

    /// The memories in the librarian model's answer.
    [[nodiscard]] static QList<Memory> parseExtracted(const QString &answer);

private:
    QCoro::Task<> deploy();
    QCoro::Task<> repair();
    QCoro::Task<> startRepairer();
    QCoro::Task<> startWatcher();
    QCoro::Task<> watcherCheck();
    template<typename Change>
    auto changeStats(Change change);
    /// The model's answer; empty when there is none, or no such model.
    QCoro::Task<QString> queryOllama(QString model, QString prompt, LocalModelServer::Format format);

    MemoryIndex &m_index;
    MemoryManager &m_manager;
    const ArmySchedule m_schedule;
    InstalledModels &m_models;
    std::atomic<bool> m_isRunning = false;
    bool m_isDeploying = false;
    QCoro::Task<> m_deployment;
    QCoro::Task<> m_repairCycle;
    std::atomic<qint64> m_conversationCount = 0;
    /// The searcher changes them too, on the thread of a request.
    mutable std::mutex m_statsLock;
    ArmyStats m_stats;
};
