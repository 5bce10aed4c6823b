#pragma once

#include "memory/MemoryCache.h"
#include "memory/MemoryDatabase.h"
#include "platform/Async.h"

#include <QReadWriteLock>

#include <atomic>

/// The memories that can be searched by meaning: stored in SQLite, and searched in a copy held in memory.
/// Changed on the memory thread alone, and read on any; whatever takes time runs on the pool.
class MemoryIndex
{
public:
    static MemoryIndex &shared();

    explicit MemoryIndex(QString folder);

    /// The importance clamped to 0…1; nothing when it is not a finite 32-bit number.
    [[nodiscard]] static std::optional<float> validImportance(double importance);

    /// Opens the database and loads it. Until that has succeeded, nothing is added or found.
    /// A corrupt database is kept aside, and a new one begins.
    QCoro::Task<> initialize();
    [[nodiscard]] bool isReady() const { return m_isReady; }

    // On any thread.

    [[nodiscard]] qsizetype count() const { return m_count; }
    QCoro::Task<CategoryCounts> categoryCounts() const;
    QCoro::Task<std::optional<Memory>> find(qint64 id) const;
    QCoro::Task<QList<SearchResult>> search(QString query, SearchLimits limits) const;

    // On the memory thread.

    /// The new memory's id. Nothing when its text is blank, stored already or cannot be embedded.
    QCoro::Task<std::optional<qint64>> add(Memory memory);
    /// Adds them one after another, and answers how many were stored.
    QCoro::Task<qint64> addAll(QList<Memory> memories);

    /// True from the making of the database until finishImport(), across launches.
    QCoro::Task<bool> needsImport();
    /// Those that are neither blank, stored nor deleted by the user.
    QCoro::Task<QList<Memory>> leftToImport(QList<Memory> memories);
    QCoro::Task<bool> finishImport();

    /// Answers whether no memory has this id any more.
    QCoro::Task<bool> remove(qint64 id);
    QCoro::Task<> purgeBelow(float importance);
    /// Removes the memories of that source whose text is one of these exactly, and answers how many went.
    QCoro::Task<qint64> removeFrom(QString source, QStringList texts);

private:
    /// Runs `work` on the pool as the only user of the database and the only writer of the cache.
    template<typename Work>
    QCoro::Task<std::invoke_result_t<Work>> withDatabase(Work work);

    /// Runs `work` with the cache to read: on the pool, unless the cache is small and nobody is changing it.
    template<typename Work>
    QCoro::Task<std::invoke_result_t<Work, const MemoryCache &>> withCache(Work work) const;

    [[nodiscard]] bool load();
    /// The database changes first, and the cache only when that succeeded.
    std::optional<qint64> removeRows(const QList<qint64> &ids);
    void changeCache(const std::function<void(MemoryCache &)> &change);

    const QString m_folder;
    std::atomic<bool> m_isReady = false;
    Async::Mutex m_databaseTurn;
    std::unique_ptr<MemoryDatabase> m_database;
    /// Unlike std::shared_mutex it lets no new reader pass a waiting writer, so searches cannot starve an add.
    mutable QReadWriteLock m_cacheLock;
    MemoryCache m_cache;
    std::atomic<qsizetype> m_count = 0;
};
