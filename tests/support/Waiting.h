#pragma once

#include "platform/Async.h"

#include <chrono>
#include <functional>

/// Turns the event loop until the condition holds. False when it still does not after a generous time.
[[nodiscard]] bool waitUntil(const std::function<bool()> &condition,
                             std::chrono::milliseconds limit = std::chrono::seconds(20));

/// Ends the test or the benchmark, by an exception, when a step that the rest depends on has failed.
void require(bool condition, const QString &failure);

/// Runs a function or a coroutine on the service thread and gives its result.
template<typename Function>
auto onServices(Function function)
{
    return QCoro::waitFor(Async::onServiceThread(std::move(function)));
}

/// Runs a function or a coroutine on the memory thread and gives its result.
template<typename Function>
auto onMemory(Function function)
{
    return QCoro::waitFor(Async::onMemoryThread(std::move(function)));
}

/// A service of the test's own. Like the shared ones it lives on the service thread until the process ends.
template<typename Service, typename... Arguments>
Service &makeService(Arguments &&...arguments)
{
    return *onServices([&] { return new Service(std::forward<Arguments>(arguments)...); });
}
