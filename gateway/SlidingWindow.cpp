#include "gateway/SlidingWindow.h"

#include <algorithm>

namespace {

constexpr std::chrono::seconds window(60);

} // namespace

qsizetype SlidingWindow::record(const QString &client, Clock::time_point now)
{
    const Clock::time_point expired = now - window;
    if (m_lastSweep <= expired) {
        m_events.removeIf([&](const auto &entry) { return entry.value().back() <= expired; });
        m_lastSweep = now;
    }
    std::deque<Clock::time_point> &times = m_events[client];
    times.erase(times.begin(), std::ranges::upper_bound(times, expired));
    times.push_back(now);
    return std::ssize(times);
}

qsizetype SlidingWindow::count(const QString &client, Clock::time_point now) const
{
    const auto times = m_events.constFind(client);
    return times == m_events.cend() ? 0 : times->end() - std::ranges::upper_bound(*times, now - window);
}
