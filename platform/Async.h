#pragma once

#include <QCoroTask>
#include <QObject>
#include <QThreadPool>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

/// The threads of the program and the ways between them.
///
/// AppState and PairingManager live on the UI thread, every service on the one service thread, the memory's
/// background work (learning, repairs, health checks, and every change to the index and the memory files) on the
/// memory thread, and blocking work runs on the thread pool. A request is served on the service thread: what it needs
/// of the memory it reads from what the memory thread has published, and it never waits for that thread's turn.
/// A coroutine stays on the thread it started on: it sends a function to another thread and is resumed at home with
/// the result. Since it is suspended meanwhile, that function may use its locals.
///
/// Code that belongs to one thread asserts it where it starts, with Q_ASSERT(Async::runsOn(...)); debug builds, and
/// so the sanitizer build, check that.
namespace Async {

[[nodiscard]] QObject *uiContext();
/// Starts the service thread on first use.
[[nodiscard]] QObject *serviceContext();
/// Starts the memory thread on first use.
[[nodiscard]] QObject *memoryContext();
/// The one of the three that belongs to the calling thread. Any other thread has none, and stops the program.
[[nodiscard]] QObject *currentContext();
/// Whether the caller runs on the thread of `context`.
[[nodiscard]] bool runsOn(QObject *context);

/// Ends the memory and service threads and waits for blocking work. Coroutines still suspended are never resumed.
void shutDown();

/// Queues `function` on the thread of `context`; functions posted to one thread run in order.
template<typename Function>
void post(QObject *context, Function function)
{
    QMetaObject::invokeMethod(
        context, [function = std::move(function)]() mutable { function(); }, Qt::QueuedConnection);
}

namespace detail {

void resumeOn(QObject *context, std::coroutine_handle<> coroutine);

template<typename T>
struct Unwrap {
    using Value = T;
    static constexpr bool isTask = false;
};

template<typename T>
struct Unwrap<QCoro::Task<T>> {
    using Value = T;
    static constexpr bool isTask = true;
};

/// Awaits a function that runs on the thread of `target`, or on the thread pool when there is none.
template<typename Function>
class [[nodiscard]] Call
{
    using Returned = Unwrap<std::invoke_result_t<Function &>>;
    using Value = typename Returned::Value;

public:
    Call(QObject *target, Function function)
        : m_target(target)
        , m_function(std::move(function))
    {
    }

    [[nodiscard]] bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> caller)
    {
        const auto start = [this, caller, home = currentContext()] { run(home, caller); };
        if (m_target) {
            post(m_target, start);
        } else {
            QThreadPool::globalInstance()->start(start);
        }
    }

    Value await_resume()
    {
        if constexpr (std::is_void_v<Value>) {
            if (m_exception) {
                std::rethrow_exception(m_exception);
            }
        } else {
            // run() has left either a value or an exception.
            if (!m_value) {
                std::rethrow_exception(m_exception);
            }
            return std::move(*m_value);
        }
    }

private:
    QCoro::Task<> run(QObject *home, std::coroutine_handle<> caller)
    {
        try {
            if constexpr (Returned::isTask && std::is_void_v<Value>) {
                co_await m_function();
            } else if constexpr (Returned::isTask) {
                m_value.emplace(co_await m_function());
            } else if constexpr (std::is_void_v<Value>) {
                m_function();
            } else {
                m_value.emplace(m_function());
            }
        } catch (...) {
            m_exception = std::current_exception();
        }
        resumeOn(home, caller);
        co_return;
    }

    QObject *m_target;
    Function m_function;
    std::optional<std::conditional_t<std::is_void_v<Value>, std::monostate, Value>> m_value;
    std::exception_ptr m_exception;
};

} // namespace detail

/// Awaits `function` on the UI thread; when it is a coroutine, to its end.
template<typename Function>
auto onUiThread(Function function)
{
    return detail::Call(uiContext(), std::move(function));
}

/// Awaits `function` on the service thread; when it is a coroutine, to its end.
template<typename Function>
auto onServiceThread(Function function)
{
    return detail::Call(serviceContext(), std::move(function));
}

/// Awaits `function` on the memory thread; when it is a coroutine, to its end.
template<typename Function>
auto onMemoryThread(Function function)
{
    return detail::Call(memoryContext(), std::move(function));
}

/// Awaits blocking work on the thread pool.
template<typename Function>
auto onPool(Function function)
{
    return detail::Call(nullptr, std::move(function));
}

/// Lets one coroutine wait until something on its own thread happens. A notice that finds nobody waiting is
/// dropped, so the waiter checks its condition first.
class Event
{
public:
    /// Resumes the waiter before returning.
    void notify();
    /// Resumes the waiter from the event loop, where it is free to destroy whatever sent the notice.
    void notifyLater();

    // NOLINTNEXTLINE(readability-convert-member-functions-to-static): co_await calls it on the object.
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_waiter = waiter; }
    void await_resume() const noexcept { }

private:
    std::coroutine_handle<> m_waiter;
};

/// Lets the coroutines of one thread take turns across their suspensions, first come first served.
class Mutex
{
    struct Unlock {
        void operator()(Mutex *mutex) const { mutex->unlock(); }
    };

public:
    using Guard = std::unique_ptr<Mutex, Unlock>;

    [[nodiscard]] QCoro::Task<Guard> lock();

private:
    void unlock();

    bool m_locked = false;
    std::deque<Event *> m_waiters;
};

} // namespace Async
