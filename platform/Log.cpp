#include "platform/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

std::mutex outputMutex;
std::function<void(const QString &)> lineObserver;

} // namespace

void Log::line(QString text)
{
    std::ranges::replace_if(
        text, [](QChar c) { return c.category() == QChar::Other_Control; }, QChar(u' '));
    const QByteArray bytes = text.toUtf8() + '\n';

    const std::scoped_lock lock(outputMutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    if (lineObserver) {
        lineObserver(text);
    }
}

void Log::setObserver(std::function<void(const QString &)> observer)
{
    const std::scoped_lock lock(outputMutex);
    lineObserver = std::move(observer);
}
