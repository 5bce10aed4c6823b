#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <list>

/// Counts events per client address over the last 60 seconds. It keeps a bounded number of addresses: a crowd of new
/// ones pushes out those that were seen least recently, so strangers cannot make it grow.
class SlidingWindow
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr qsizetype defaultCapacity = 10'000;

    explicit SlidingWindow(qsizetype capacity = defaultCapacity);

    /// Answers the client's count, this event included.
    qsizetype record(const QString &client, Clock::time_point now = Clock::now());
    [[nodiscard]] qsizetype count(const QString &client, Clock::time_point now = Clock::now()) const;
    /// The addresses held.
    [[nodiscard]] qsizetype size() const { return m_clients.size(); }

private:
    struct Events {
        QList<Clock::time_point> times;
        std::list<QString>::iterator age;
    };

    void forget(const QString &client);

    const qsizetype m_capacity;
    QHash<QString, Events> m_clients;
    /// The most recently seen first.
    std::list<QString> m_byAge;
};
