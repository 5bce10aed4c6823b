#include "gateway/SlidingWindow.h"

#include <algorithm>

namespace {

constexpr std::chrono::seconds window(60);

} // namespace

SlidingWindow::SlidingWindow(qsizetype capacity)
    : m_capacity(std::max<qsizetype>(capacity, 1))
{
}

qsizetype SlidingWindow::record(const QString &client, Clock::time_point now)
{
    const Clock::time_point expired = now - window;
    // Those seen least recently are at the back, so this costs nothing while there is nothing to forget.
    while (!m_byAge.empty() && m_byAge.back() != client && m_clients[m_byAge.back()].times.back() <= expired) {
        forget(m_byAge.back());
    }

    auto events = m_clients.find(client);
    if (events == m_clients.end()) {
        while (m_clients.size() >= m_capacity) {
            forget(m_byAge.back());
        }
        m_byAge.push_front(client);
        events = m_clients.insert(client, {{}, m_byAge.begin()});
    } else {
        m_byAge.splice(m_byAge.begin(), m_byAge, events->age);
    }
    QList<Clock::time_point> &times = events->times;
    times.erase(times.begin(), std::ranges::upper_bound(times, expired));
    times.append(now);
    return times.size();
}

qsizetype SlidingWindow::count(const QString &client, Clock::time_point now) const
{
    const auto events = m_clients.constFind(client);
    return events == m_clients.cend() ? 0
                                      : events->times.cend() - std::ranges::upper_bound(events->times, now - window);
}

void SlidingWindow::forget(const QString &client)
{
    const auto events = m_clients.find(client);
    m_byAge.erase(events->age);
    m_clients.erase(events);
}
