#include "memory/InstalledModels.h"

#include "http/LocalModelServer.h"

namespace {

/// Counts the changes of the installed models.
std::atomic<quint64> generation = 0;

} // namespace

InstalledModels &InstalledModels::shared()
{
    static auto *const models = new InstalledModels;
    return *models;
}

InstalledModels::InstalledModels(std::chrono::milliseconds maxAge, Clock clock)
    : m_maxAge(maxAge)
    , m_clock(std::move(clock))
{
}

QCoro::Task<std::optional<QStringList>> InstalledModels::names()
{
    if (!isFresh()) {
        if (m_reading.isReady()) {
            m_reading = read();
        }
        co_await m_reading;
    }
    // QCoro moves from what it is given.
    co_return std::as_const(m_names);
}

QCoro::Task<bool> InstalledModels::has(QString model)
{
    const QStringList installed = (co_await names()).value_or(QStringList());
    co_return installed.contains(model) || (!model.contains(u':') && installed.contains(model + ":latest"));
}

QCoro::Task<Upstream::Reply> InstalledModels::refresh()
{
    m_readAt.reset();
    co_await names();
    co_return std::as_const(m_reply);
}

void InstalledModels::changed()
{
    ++generation;
}

QCoro::Task<> InstalledModels::read()
{
    Q_ASSERT(Async::runsOn(Async::memoryContext()));
    // A change while the list is on its way may not be in it, and has the next look read it again.
    const quint64 readInGeneration = generation;
    m_reply = co_await LocalModelServer::tags();
    m_names = LocalModelServer::modelNames(m_reply);
    m_readAt = m_clock();
    m_readInGeneration = readInGeneration;
}

bool InstalledModels::isFresh() const
{
    return m_readAt && m_readInGeneration == generation && m_clock() - *m_readAt < m_maxAge;
}
