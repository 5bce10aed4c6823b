#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <deque>

/// Counts events per client address over the last 60 seconds.
class SlidingWindow
{
public:
    using Clock = std::chrono::steady_clock;

    /// Answers the client's count, this event included.
    qsizetype record(const QString &client, Clock::time_point now = Clock::now());
    [[nodiscard]] qsizetype count(const QString &client, Clock::time_point now = Clock::now()) const;

private:
    QHash<QString, std::deque<Clock::time_point>> m_events;
    Clock::time_point m_lastSweep;
};
