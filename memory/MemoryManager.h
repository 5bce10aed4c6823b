#pragma once

#include "memory/InstalledModels.h"
#include "memory/MemoryRecords.h"
#include "platform/Async.h"

#include <QSet>

#include <mutex>
#include <stop_token>

/// The file-based half of the memory: four small records, each mirrored in a JSON file and read on first use.
/// Lives on the memory thread, which alone reads and changes the records. What a request needs of them is published
/// for any thread, whenever they change.
class MemoryManager
{
public:
    static MemoryManager &shared();

    explicit MemoryManager(QString storageDir, InstalledModels &models = InstalledModels::shared());

    /// Reads the files, once.
    QCoro::Task<> ensureLoaded();

    // On any thread. The first call can wait for the files to be read.
    QCoro::Task<QString> assembleMemoryPrompt();
    QCoro::Task<QString> ownerName();

    /// The four records as JSON, with "stats".
    QCoro::Task<QJsonObject> fullDump();

    /// Has a local model pull what is worth keeping out of the exchange, and merges that into the records.
    /// An earlier extraction that still waits for the model is cancelled.
    QCoro::Task<> extractFromExchange(QString userMessage, QString assistantResponse);

    /// Removes the entries that say what the memory says. False when that could not be saved: they are then still held.
    QCoro::Task<bool> forget(Memory memory);

    [[nodiscard]] static std::optional<QString> pickExtractionModel(const QStringList &installed);

private:
    struct Published {
        QString prompt;
        QString ownerName;
    };

    QCoro::Task<std::shared_ptr<const Published>> published();
    /// Makes what the records say now what requests see.
    void publish();
    QCoro::Task<> applyExtraction(QJsonObject extraction);

    // Blocking; run on the pool while m_files is held.
    template<typename Record>
    Record load(const QString &fileName);
    [[nodiscard]] bool save(const MemoryRecords &records) const;

    const QString m_storageDir;
    InstalledModels &m_models;
    Async::Mutex m_files;
    bool m_isLoaded = false;
    MemoryRecords m_records;
    bool m_hasUnsavedChanges = false;
    /// Files that could neither be read nor moved aside, and so are never written.
    QSet<QString> m_protectedFiles;
    std::stop_source m_extraction;

    mutable std::mutex m_publishedLock;
    std::shared_ptr<const Published> m_published;
};
