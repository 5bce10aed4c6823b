#pragma once

#include "core/Json.h"
#include "memory/MemoryIndex.h"
#include "memory/MemoryManager.h"

#include <chrono>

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
/// the watcher look after the index in the background. Lives on the service thread, and its loops end with it.
class MemoryArmy
{
public:
    static MemoryArmy &shared();

    MemoryArmy(MemoryIndex &index, MemoryManager &manager, ArmySchedule schedule = {});

    /// Readies the index and starts the loops, once; a later caller waits for that.
    QCoro::Task<> start();

    /// The block of memories that bear on the message; empty when there are none.
    QCoro::Task<QString> searcherRetrieve(QString userMessage, Json::Objects conversationHistory);
    QCoro::Task<> librarianProcess(QString userMessage, QString assistantResponse);

    /// A caller that finds a cycle running waits for that one.
    QCoro::Task<> runRepairCycle();

    [[nodiscard]] QJsonObject getStats() const;

    /// The memories in the librarian model's answer.
    [[nodiscard]] static QList<Memory> parseExtracted(const QString &answer);

private:
    QCoro::Task<> deploy();
    QCoro::Task<> repair();
    QCoro::Task<> startRepairer();
    QCoro::Task<> startWatcher();
    QCoro::Task<> watcherCheck();

    MemoryIndex &m_index;
    MemoryManager &m_manager;
    const ArmySchedule m_schedule;
    bool m_isRunning = false;
    QCoro::Task<> m_deployment;
    QCoro::Task<> m_repairCycle;
    qint64 m_conversationCount = 0;
    ArmyStats m_stats;
};
