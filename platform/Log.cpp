#include "platform/Log.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

/// Blocks for as long as the reader makes it. Gives the number of lines that could not be written.
qsizetype writeOut(QByteArrayView lines)
{
    while (!lines.isEmpty()) {
        const ssize_t written = TEMP_FAILURE_RETRY(::write(STDOUT_FILENO, lines.data(), lines.size()));
        if (written >= 0) {
            lines = lines.sliced(written);
        } else if (errno == EAGAIN) {
            // Whoever shares the descriptor with us has made it non-blocking.
            pollfd output{.fd = STDOUT_FILENO, .events = POLLOUT};
            ::poll(&output, 1, -1);
        } else {
            break;
        }
    }
    return lines.count('\n');
}

class Writer
{
public:
    /// Never destroyed: its thread may be stuck in a write when the program exits.
    static Writer &shared()
    {
        static auto *const writer = new Writer;
        return *writer;
    }

    void add(const QByteArray &line)
    {
        constexpr qsizetype maxWaitingBytes = 1024 * 1024;
        {
            const std::scoped_lock lock(m_mutex);
            if (m_waiting.size() < maxWaitingBytes) {
                m_waiting += line;
            } else {
                ++m_overflow;
            }
        }
        m_added.notify_one();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        m_written.wait_for(lock, 1s, [this] { return m_waiting.isEmpty() && !m_isWriting; });
    }

private:
    Writer()
    {
        std::thread(&Writer::run, this).detach();
        std::atexit(Log::flush);
    }

    [[noreturn]] void run()
    {
        qsizetype dropped = 0;
        std::unique_lock lock(m_mutex);
        while (true) {
            m_added.wait(lock, [this] { return !m_waiting.isEmpty(); });
            const QByteArray lines = std::exchange(m_waiting, {});
            dropped += std::exchange(m_overflow, 0);
            m_isWriting = true;
            lock.unlock();

            dropped += writeOut(lines);
            if (dropped > 0 && writeOut(droppedNotice(dropped)) == 0) {
                dropped = 0;
            }
            // Lines gather meanwhile, so that a busy gateway does not wake this thread for each.
            std::this_thread::sleep_for(2ms);

            lock.lock();
            m_isWriting = false;
            m_written.notify_all();
        }
    }

    static QByteArray droppedNotice(qsizetype count)
    {
        return "[Log] " + QByteArray::number(count) + " line(s) dropped — standard output did not take them\n";
    }

    std::mutex m_mutex;
    std::condition_variable m_added;
    std::condition_variable m_written;
    QByteArray m_waiting;
    qsizetype m_overflow = 0;
    bool m_isWriting = false;
};

std::mutex observerMutex;
std::function<void(const QString &)> lineObserver;

} // namespace

void Log::reserveStandardDescriptors()
{
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(descriptor, F_GETFD) < 0) {
            ::open("/dev/null", O_RDWR); // Gets the lowest free number, which is this one.
        }
    }
}

void Log::line(QString text)
{
    std::ranges::replace_if(text, [](QChar c) { return c.category() == QChar::Other_Control; }, QChar(u' '));
    Writer::shared().add(text.toUtf8() + '\n');

    const std::scoped_lock lock(observerMutex);
    if (lineObserver) {
        lineObserver(text);
    }
}

void Log::flush()
{
    Writer::shared().flush();
}

void Log::setObserver(std::function<void(const QString &)> observer)
{
    const std::scoped_lock lock(observerMutex);
    lineObserver = std::move(observer);
}
