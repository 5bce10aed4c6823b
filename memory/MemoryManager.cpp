#include "memory/MemoryManager.h"

#include "core/Json.h"
#include "core/Text.h"
#include "http/LocalModelServer.h"
#include "memory/MemoryPrompts.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QFile>
#include <QJsonDocument>

namespace {

QJsonObject byName(const MemoryRecords &records)
{
    return {
        {"identity", records.identity.toJson()},
        {"user", records.user.toJson()},
        {"knowledge", records.knowledge.toJson()},
        {"working", records.working.toJson()},
    };
}

QString describe(const MemoryKnowledge &knowledge)
{
    return QString("%1 facts, %2 projects").arg(knowledge.facts.size()).arg(knowledge.projects.size());
}

QCoro::Task<std::optional<QJsonObject>> performExtraction(QString userMessage, QString assistantResponse,
                                                          InstalledModels &models, std::stop_token stop)
{
    const std::optional<QStringList> installed = co_await models.names();
    // Cancelled meanwhile, it would have had no list to choose from.
    const auto model =
        stop.stop_requested() ? std::nullopt : MemoryManager::pickExtractionModel(installed.value_or(QStringList()));
    if (!model) {
        Log::line("[Memory] No local model available for extraction");
        co_return std::nullopt;
    }
    const Upstream::Reply reply = co_await LocalModelServer::generate(
        *model, MemoryPrompts::extractRecords(userMessage, assistantResponse), LocalModelServer::Format::json, stop);
    if (reply.failure) {
        Log::line("[Memory] Extraction error: " + *reply.failure);
    } else if (reply.status != 200) {
        Log::line("[Memory] Extraction failed: HTTP " + QString::number(reply.status));
    }
    const std::optional<QString> text = LocalModelServer::generatedText(reply);
    std::optional<QJsonObject> extraction = text ? Json::parseObject(text->toUtf8()) : std::nullopt;
    if (text && !extraction) {
        Log::line("[Memory] Could not parse extraction response");
    }
    co_return extraction;
}

} // namespace

MemoryManager &MemoryManager::shared()
{
    static auto *const manager = new MemoryManager(Paths::memoryFolder());
    return *manager;
}

MemoryManager::MemoryManager(QString storageDir, InstalledModels &models)
    : m_storageDir(std::move(storageDir))
    , m_models(models)
{
}

QCoro::Task<QString> MemoryManager::assembleMemoryPrompt()
{
    co_return (co_await published())->prompt;
}

QCoro::Task<QString> MemoryManager::ownerName()
{
    co_return (co_await published())->ownerName;
}

QCoro::Task<std::shared_ptr<const MemoryManager::Published>> MemoryManager::published()
{
    const auto current = [this] {
        const std::scoped_lock lock(m_publishedLock);
        return m_published;
    };
    if (std::shared_ptr<const Published> published = current()) {
        co_return published;
    }
    co_await Async::onMemoryThread([this] { return ensureLoaded(); });
    co_return current();
}

void MemoryManager::publish()
{
    auto published =
        std::make_shared<const Published>(MemoryPrompts::assembleMemoryPrompt(m_records), m_records.user.displayName());
    const std::scoped_lock lock(m_publishedLock);
    m_published = std::move(published);
}

QCoro::Task<QJsonObject> MemoryManager::fullDump()
{
    Q_ASSERT(Async::runsOn(Async::memoryContext()));
    const QString prompt = co_await assembleMemoryPrompt();
    QJsonObject dump = byName(m_records);
    dump.insert("stats", QJsonObject{
                             {"factCount", m_records.knowledge.facts.size()},
                             {"projectCount", m_records.knowledge.projects.size()},
                             {"estimatedTokens", Text::characterCount(prompt) / 4},
                         });
    co_return dump;
}

QCoro::Task<> MemoryManager::extractFromExchange(QString userMessage, QString assistantResponse)
{
    Q_ASSERT(Async::runsOn(Async::memoryContext()));
    std::exchange(m_extraction, {}).request_stop();
    if (const auto extraction =
            co_await performExtraction(userMessage, assistantResponse, m_models, m_extraction.get_token())) {
        co_await applyExtraction(*extraction);
    }
}

std::optional<QString> MemoryManager::pickExtractionModel(const QStringList &installed)
{
    for (const QStringView family : {u"qwen2.5", u"llama3.2", u"llama3.1", u"phi3", u"gemma2"}) {
        for (const QString &name : installed) {
            if (name.startsWith(family)) {
                return name;
            }
        }
    }
    return installed.isEmpty() ? std::nullopt : std::optional(installed.first());
}

template<typename Record>
Record MemoryManager::load(const QString &fileName)
{
    const QString path = m_storageDir + '/' + fileName;
    if (!QFile::exists(path)) {
        return Record::builtIn();
    }
    if (std::optional<Record> record = Record::fromJson(Json::parse(Files::read(path).value).toObject())) {
        return *record;
    }
    // It may be one typo away from everything the user has taught us, and the next save would replace it.
    const QString aside = path + ".unreadable-" + Text::dateStamp();
    if (QFile::rename(path, aside)) {
        Log::line("[Memory] Could not read " + fileName + " — kept as " + aside);
    } else {
        Log::line("[Memory] Could not read " + fileName + " — it is left as it is and will not be updated");
        m_protectedFiles.insert(fileName);
    }
    return Record::builtIn();
}

QCoro::Task<> MemoryManager::ensureLoaded()
{
    Q_ASSERT(Async::runsOn(Async::memoryContext()));
    if (m_isLoaded) {
        co_return;
    }
    const auto turn = co_await m_files.lock();
    if (m_isLoaded) {
        co_return;
    }
    m_records = co_await Async::onPool([this] {
        Files::makePrivateFolder(m_storageDir);
        return MemoryRecords{load<MemoryIdentity>("identity.json"), load<MemoryUser>("user.json"),
                             load<MemoryKnowledge>("knowledge.json"), load<MemoryWorking>("working.json")};
    });
    m_isLoaded = true;
    publish();
    Log::line("[Memory] Loaded — " + describe(m_records.knowledge));
}

QCoro::Task<> MemoryManager::applyExtraction(QJsonObject extraction)
{
    co_await ensureLoaded();
    const auto turn = co_await m_files.lock();
    if (m_records.merge(extraction, QDateTime::currentDateTimeUtc())) {
        m_hasUnsavedChanges = true;
        publish();
    }
    if (m_hasUnsavedChanges && co_await Async::onPool([this, records = m_records] { return save(records); })) {
        m_hasUnsavedChanges = false;
        Log::line("[Memory] Updated — " + describe(m_records.knowledge));
    }
}

QCoro::Task<bool> MemoryManager::forget(Memory memory)
{
    Q_ASSERT(Async::runsOn(Async::memoryContext()));
    co_await ensureLoaded();
    const auto turn = co_await m_files.lock();
    MemoryRecords records = m_records;
    bool found = false;
    if (!co_await Async::onPool([&] {
            found = records.forget(memory);
            return !found || save(records);
        })) {
        co_return false;
    }
    if (found) {
        m_records = std::move(records);
        publish();
    }
    co_return true;
}

bool MemoryManager::save(const MemoryRecords &records) const
{
    bool allSaved = true;
    const QJsonObject files = byName(records);
    for (const QString &name : files.keys()) {
        const QString fileName = name + ".json";
        if (m_protectedFiles.contains(fileName)) {
            continue;
        }
        const QByteArray content = QJsonDocument(files[name].toObject()).toJson(QJsonDocument::Indented);
        if (const Failure failure =
                Files::writeAtomically(m_storageDir + '/' + fileName, content, Files::Access::OwnerOnly)) {
            Log::line("[Memory] Failed to save " + fileName + ": " + *failure);
            allSaved = false;
        }
    }
    return allSaved;
}
