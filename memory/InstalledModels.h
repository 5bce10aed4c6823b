#pragma once

#include "http/Upstream.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>

/// The models that the local model server listed last. The memory asks no model that this list lacks: without the
/// model, the server could only refuse. The list is read at most once in `maxAge`, and anew once a model has been
/// pulled or deleted. Lives on the memory thread; changed() may be called on any.
class InstalledModels
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static InstalledModels &shared();

    explicit InstalledModels(std::chrono::milliseconds maxAge = std::chrono::seconds(30),
                             Clock clock = &std::chrono::steady_clock::now);

    /// The names as listed, in the server's order; nothing when the server gave no list.
    QCoro::Task<std::optional<QStringList>> names();
    /// Whether the list has this model, a name without a tag meaning its "latest".
    QCoro::Task<bool> has(QString model);
    /// Reads the list now, and answers the server's whole reply.
    QCoro::Task<Upstream::Reply> refresh();

    /// The next look at any list reads it anew.
    static void changed();

private:
    QCoro::Task<> read();
    [[nodiscard]] bool isFresh() const;

    const std::chrono::milliseconds m_maxAge;
    const Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_readAt;
    quint64 m_readInGeneration = 0;
    std::optional<QStringList> m_names;
    Upstream::Reply m_reply;
    /// Callers that come while the list is read wait for that reading.
    QCoro::Task<> m_reading;
};
