#pragma once

#include "memory/MemoryIndex.h"
#include "memory/MemoryManager.h"
#include "tests/support/GatewayFixture.h"

/// An index and memory files of the test's own. Texts that mention tea are embedded along one axis, all others
/// along another.
class MemoryFixture : public UpstreamFixture
{
protected:
    MemoryFixture()
    {
        ollama.on("/api/embed", [](FakeExchange &exchange) {
            const bool mentionsTea = exchange.json().value("input").toString().contains("tea");
            exchange.reply(200, FakeAnswers::embedding(mentionsTea ? QJsonArray{1, 0} : QJsonArray{0, 1}));
        });
    }

    void initializeIndex()
    {
        onMemory([&] { return index.initialize(); });
    }

    std::optional<qint64> add(const QString &text, float importance = 0.5F)
    {
        return onMemory(
            [&] { return index.add({.text = text, .category = "fact", .source = "test", .importance = importance}); });
    }

    /// A second connection to the index's database.
    [[nodiscard]] std::unique_ptr<MemoryDatabase> database() const
    {
        return MemoryDatabase::open(folder + "/vectors.db");
    }

    /// Every stored row as "text|category|source|importance".
    [[nodiscard]] QStringList rows() const
    {
        QStringList described;
        EXPECT_TRUE(database()->loadAllEntries([&](const IndexEntry &entry) {
            described << QStringList{entry.text, entry.category, entry.source,
                                     QString::number(double(entry.importance))}
                             .join(u'|');
        }));
        return described;
    }

    const QString folder = inHome("memory");
    MemoryIndex &index = makeService<MemoryIndex>(folder);
    MemoryManager &manager = makeService<MemoryManager>(folder);
};
