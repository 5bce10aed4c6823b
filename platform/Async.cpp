#include "platform/Async.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

QObject *Async::uiContext()
{
    return QCoreApplication::instance();
}

namespace {

/// Never destroyed: blocking work that ends after the thread may still post its result here.
QObject *startThread(const char *name)
{
    auto *thread = new QThread;
    thread->setObjectName(name);
    auto *object = new QObject;
    object->moveToThread(thread);
    thread->start();
    return object;
}

std::atomic<QObject *> startedMemoryContext = nullptr;

void stop(QThread *thread)
{
    thread->quit();
    thread->wait();
}

} // namespace

QObject *Async::serviceContext()
{
    static QObject *const context = startThread("services");
    return context;
}

QObject *Async::memoryContext()
{
    static QObject *const context = [] {
        QObject *started = startThread("memory");
        startedMemoryContext = started;
        return started;
    }();
    return context;
}

QObject *Async::currentContext()
{
    QThread *const thread = QThread::currentThread();
    for (QObject *context : {uiContext(), serviceContext(), startedMemoryContext.load()}) {
        if (context && context->thread() == thread) {
            return context;
        }
    }
    // Whatever was posted to an unknown thread would never run, or would run where its data does not belong.
    qFatal("A coroutine of the thread \"%s\", which has no event loop of ours", qPrintable(thread->objectName()));
}

bool Async::runsOn(QObject *context)
{
    return QThread::currentThread() == context->thread();
}

void Async::shutDown()
{
    if (QObject *memory = startedMemoryContext) {
        stop(memory->thread());
    }
    stop(serviceContext()->thread());
    QThreadPool::globalInstance()->waitForDone();
}

void Async::detail::resumeOn(QObject *context, std::coroutine_handle<> coroutine)
{
    post(context, [coroutine] { coroutine.resume(); });
}

void Async::Event::notify()
{
    if (m_waiter) {
        std::exchange(m_waiter, nullptr).resume();
    }
}

void Async::Event::notifyLater()
{
    if (m_waiter) {
        detail::resumeOn(currentContext(), std::exchange(m_waiter, nullptr));
    }
}

QCoro::Task<Async::Mutex::Guard> Async::Mutex::lock()
{
    if (std::exchange(m_locked, true)) {
        Event turn;
        m_waiters.push_back(&turn);
        co_await turn;
    }
    co_return Guard(this);
}

void Async::Mutex::unlock()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    m_waiters.front()->notifyLater();
    m_waiters.pop_front();
}
