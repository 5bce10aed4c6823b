#pragma once

#include <QString>

#include <functional>

namespace Log {

/// Writes one line to standard output and flushes it; callable from any thread.
/// Control characters become blanks, so text that came from a client cannot forge a line.
void line(QString text);

/// Shows every later line to `observer` as well, on the thread that logs it.
void setObserver(std::function<void(const QString &)> observer);

} // namespace Log
