#include "platform/Async.h"

#include <QCoreApplication>
#include <QThread>

QObject *Async::uiContext()
{
    return QCoreApplication::instance();
}

QObject *Async::serviceContext()
{
    // Never destroyed: blocking work that ends after the thread may still post its result here.
    static QObject *const context = [] {
        auto *thread = new QThread;
        thread->setObjectName("services");
        auto *object = new QObject;
        object->moveToThread(thread);
        thread->start();
        return object;
    }();
    return context;
}

QObject *Async::currentContext()
{
    return QThread::currentThread() == uiContext()->thread() ? uiContext() : serviceContext();
}

void Async::shutDown()
{
    QThread *thread = serviceContext()->thread();
    thread->quit();
    thread->wait();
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
