#include "memory/MemoryCache.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

constexpr size_t lanes = sizeof(VectorLanes) / sizeof(float);
constexpr float similarityWeight = 0.7F;
constexpr float importanceWeight = 0.3F;

float normOf(const Embedding &vector)
{
    return std::sqrt(std::inner_product(vector.begin(), vector.end(), vector.begin(), 0.0F));
}

// The resolver of a clone runs while the program is loaded, before ThreadSanitizer is ready for the calls that it
// instruments there.
#if defined(__SANITIZE_THREAD__)
#define VYR_THREAD_SANITIZER
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VYR_THREAD_SANITIZER
#endif
#endif

#if defined(__x86_64__) && !defined(VYR_THREAD_SANITIZER)
__attribute__((target_clones("avx2", "default")))
#endif
void multiplyBlock(const VectorLanes *block, const Embedding &query, float *products)
{
    VectorLanes sums{};
    for (size_t i = 0; i < query.size(); ++i) {
        sums += query[i] * block[i];
    }
    std::memcpy(products, &sums, sizeof sums);
}

} // namespace

size_t MemoryCache::Matrix::store(const Embedding &vector)
{
    if (m_freeSlots.empty()) {
        if (m_slotCount % lanes == 0) {
            m_blocks.emplace_back(vector.size());
        }
        m_freeSlots.push_back(m_slotCount++);
    }
    const size_t slot = m_freeSlots.back();
    m_freeSlots.pop_back();

    std::vector<VectorLanes> &block = m_blocks[slot / lanes];
    for (size_t i = 0; i < vector.size(); ++i) {
        block[i][slot % lanes] = vector[i];
    }
    return slot;
}

std::vector<float> MemoryCache::Matrix::dotProducts(const Embedding &query) const
{
    std::vector<float> products(m_blocks.size() * lanes);
    for (size_t block = 0; block < m_blocks.size(); ++block) {
        multiplyBlock(m_blocks[block].data(), query, &products[block * lanes]);
    }
    return products;
}

bool MemoryCache::isComparable(const Embedding &vector)
{
    return !vector.empty() && std::isfinite(normOf(vector));
}

CategoryCounts MemoryCache::categoryCounts() const
{
    CategoryCounts counts;
    for (const Memory &memory : m_memories) {
        ++counts[memory.category];
    }
    return counts;
}

std::optional<Memory> MemoryCache::find(qint64 id) const
{
    const auto found = std::ranges::find(m_memories, id, &Memory::id);
    return found == m_memories.end() ? std::nullopt : std::optional(*found);
}

QList<qint64> MemoryCache::idsWhere(const std::function<bool(const Memory &)> &isWanted) const
{
    QList<qint64> ids;
    for (const Memory &memory : m_memories) {
        if (isWanted(memory)) {
            ids.append(memory.id);
        }
    }
    return ids;
}

void MemoryCache::append(const IndexEntry &entry)
{
    const Embedding &vector = entry.embedding;
    m_rows.push_back(
        {vector.size(), m_matricesByLength[vector.size()].store(vector), normOf(vector), entry.importance});
    m_memories.push_back(entry);
}

void MemoryCache::remove(const QList<qint64> &ids)
{
    const QSet<qint64> removed(ids.begin(), ids.end());
    size_t kept = 0;
    for (size_t i = 0; i < m_memories.size(); ++i) {
        if (removed.contains(m_memories[i].id)) {
            m_matricesByLength[m_rows[i].length].release(m_rows[i].slot);
        } else {
            std::swap(m_memories[kept], m_memories[i]);
            m_rows[kept++] = m_rows[i];
        }
    }
    m_memories.resize(kept);
    m_rows.resize(kept);
}

QList<SearchResult> MemoryCache::search(const Embedding &query, const SearchLimits &limits) const
{
    const auto matrix = m_matricesByLength.find(query.size());
    const std::vector<float> products =
        matrix == m_matricesByLength.end() ? std::vector<float>() : matrix->second.dotProducts(query);
    const float queryNorm = normOf(query);

    struct Hit {
        float score;
        size_t position;
    };
    const auto isBetter = [](const Hit &a, const Hit &b) {
        return a.score != b.score ? a.score > b.score : a.position < b.position;
    };

    // A heap of the best so far, the worst of them on top. Once it is full, hardly any row reaches its score.
    std::vector<Hit> hits;
    float scoreNeeded = limits.minScore;
    for (size_t position = 0; position < m_rows.size() && limits.topK > 0; ++position) {
        const Row &row = m_rows[position];
        const float norms = row.length == query.size() ? queryNorm * row.norm : 0;
        const float similarity = norms > 0 ? products[row.slot] / norms * similarityWeight : 0;
        const float score = similarity + row.importance * importanceWeight;
        if (score >= scoreNeeded
            && (!limits.categories || limits.categories->contains(m_memories[position].category))) {
            hits.push_back({score, position});
            std::ranges::push_heap(hits, isBetter);
            if (std::ssize(hits) > limits.topK) {
                std::ranges::pop_heap(hits, isBetter);
                hits.pop_back();
                scoreNeeded = hits.front().score;
            }
        }
    }
    std::ranges::sort_heap(hits, isBetter);

    QList<SearchResult> results;
    for (const Hit &hit : hits) {
        results.append({m_memories[hit.position], hit.score});
    }
    return results;
}
