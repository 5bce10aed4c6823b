#include "memory/MemoryImport.h"

#include "core/Text.h"
#include "memory/MemoryIndex.h"
#include "memory/MemoryManager.h"
#include "platform/Files.h"
#include "platform/Log.h"

#include <QDir>
#include <QStringDecoder>

namespace {

QList<Memory> memoriesOf(const QJsonObject &dump)
{
    const auto identity = MemoryIdentity::fromJson(dump["identity"].toObject()).value_or(MemoryIdentity());
    const auto user = MemoryUser::fromJson(dump["user"].toObject()).value_or(MemoryUser());
    const auto knowledge = MemoryKnowledge::fromJson(dump["knowledge"].toObject()).value_or(MemoryKnowledge());

    QList<Memory> memories;
    const auto add = [&](const QString &lead, const QString &value, const char *category, float importance) {
        if (!value.isEmpty()) {
            memories.append(
                {.text = lead + value, .category = category, .source = "migration", .importance = importance});
        }
    };
    if (!identity.name.isEmpty()) {
        add("My name is ", identity.name + ". " + identity.personality, "identity", 1.0F);
    }
    add("Origin: ", identity.origin, "identity", 0.9F);
    add("User's name is ", user.name, "personal", 0.95F);
    add("Kestrin's location: ", user.location, "personal", 0.8F);
    add("Kestrin's work: ", user.occupation, "personal", 0.9F);
    for (const QString &preference : user.preferences) {
        add({}, preference, "preference", 0.85F);
    }
    for (const QString &member : user.family) {
        add({}, member, "personal", 0.85F);
    }
    for (const MemoryFact &fact : knowledge.facts) {
        add({}, fact.text, "fact", 0.6F);
    }
    for (const MemoryProject &project : knowledge.projects) {
        add("Project: ", project.name + " — " + project.summary, "project", 0.75F);
    }
    return memories;
}

QStringList legacyLines(const QString &file)
{
    const QByteArray bytes = Files::read(QDir::homePath() + "/Desktop/trovik/memory/qel" + file).value;
    QStringDecoder decode(QStringDecoder::encodingForData(bytes).value_or(QStringDecoder::Utf8));
    const QString text = decode(bytes);
    return decode.hasError() ? QStringList() : text.split(u'\n');
}

bool isListItem(const QString &line, qsizetype longerThan)
{
    return line.startsWith(u"- ") && Text::characterCount(line) > longerThan;
}

QString withoutListMarks(QString line)
{
    return Text::trimmedOfBlanks(line.remove("- ")).toString();
}

QList<Memory> legacyMemories()
{
    QList<Memory> memories;
    const auto add = [&](const QString &text, const char *category, const char *source, float importance) {
        memories.append({.text = text, .category = category, .source = source, .importance = importance});
    };
    for (const QString &line : legacyLines("/identity/kestrin.md")) {
        const QString text = withoutListMarks(QString(line).remove("**"));
        if ((line.contains(u"**") || isListItem(line, 5)) && Text::characterCount(text) > 10) {
            add(text, "personal", "qel-files", 0.7F);
        }
    }
    for (const QString &line : legacyLines("/knowledge/learned-facts.md")) {
        if (isListItem(line, 10)) {
            add(withoutListMarks(line), "fact", "qel-files", 0.6F);
        }
    }
    int journalLinesLeft = 20;
    for (const QString &line : legacyLines("/working/learning-journal.md")) {
        if (isListItem(line, 15) && journalLinesLeft-- > 0) {
            add(withoutListMarks(line), "fact", "qel-journal", 0.5F);
        }
    }
    return memories;
}

QCoro::Task<> migrateQelFiles(MemoryIndex &index)
{
    co_await index.addAll(co_await Async::onPool(legacyMemories));
    Log::line("[Army] Migrated trovik/memory/qel/ files to vector index");
}

} // namespace

QCoro::Task<> migrateExistingMemories(MemoryIndex &index, MemoryManager &manager)
{
    if (index.count() != 0) {
        Log::line(QString("[Army] Index already populated (%1 memories) — skipping migration").arg(index.count()));
        co_return;
    }
    Log::line("[Army] Migrating existing memories to vector index...");
    const qint64 stored = co_await index.addAll(memoriesOf(co_await manager.fullDump()));
    co_await migrateQelFiles(index);
    Log::line(QString("[Army] Migration complete — %1 memories indexed from MemoryManager").arg(stored));
}
