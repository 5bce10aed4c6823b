// What a lowered level costs the thread that lowers it: the record kept beside the preferences file waits for the
// disk. With a small file and with a large one that an older version gave a large reserve, which is given back.

#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

double milliseconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double quantile(std::vector<double> values, double q)
{
    std::ranges::sort(values);
    return values[size_t(double(values.size() - 1) * q)];
}

void measure(const char *name, qsizetype fileSize, qsizetype oldReserveSize)
{
    const QTemporaryDir folder(QDir::currentPath() + "/preferences-bench-XXXXXX");
    const QString file = folder.filePath("app.conf");
    QFile ini(file);
    ini.open(QIODevice::WriteOnly);
    ini.write("[General]\nlevel=5\nprompt=\"" + QByteArray(fileSize, 'p') + "\"\n");
    ini.close();
    if (oldReserveSize > 0) {
        QFile reserve(file + ".reserve");
        reserve.open(QIODevice::WriteOnly);
        reserve.write(QByteArray(oldReserveSize, '\0'));
    }

    Preferences preferences(file, {"level"});
    const double start = milliseconds([&] { preferences.ensureFileExists(); });
    std::vector<double> lowerings;
    for (int round = 0; round < 200; ++round) {
        lowerings.push_back(milliseconds([&] { preferences.applyDurably("level", round % 2); }));
        // Apart, as a user's lowerings are: the file's own write is not in the way.
        preferences.flush();
    }
    std::vector<double> rapid;
    for (int round = 0; round < 50; ++round) {
        rapid.push_back(milliseconds([&] { preferences.applyDurably("level", round % 2); }));
    }
    // While another thread writes the file again and again, as a lowering that follows a change closely finds it.
    std::atomic<bool> isWriting = true;
    std::thread writer([&] {
        for (int round = 0; isWriting; ++round) {
            preferences.set("note", round);
        }
    });
    std::vector<double> duringWrites;
    for (int round = 0; round < 30; ++round) {
        QThread::usleep(700 + round * 37 % 1000);
        duringWrites.push_back(milliseconds([&] { preferences.applyDurably("level", round % 2); }));
    }
    isWriting = false;
    writer.join();
    preferences.close();
    std::printf("%-34s reserve %6lld KiB  start %6.2f ms  lowering p50 %5.2f ms  p90 %5.2f ms  max %6.2f ms  "
                "back to back p50 %6.2f ms  max %6.2f ms  during writes p50 %6.2f ms  p90 %6.2f ms\n",
                name, QFileInfo(file + ".reserve").size() / 1024, start, quantile(lowerings, 0.5),
                quantile(lowerings, 0.9), quantile(lowerings, 1), quantile(rapid, 0.5), quantile(rapid, 1),
                quantile(duringWrites, 0.5), quantile(duringWrites, 0.9));
}

} // namespace

int main(int argc, char *argv[])
{
    const QCoreApplication application(argc, argv);
    measure("small file", 1'000, 0);
    measure("8 MB file, 64 MB reserve of old", 8'000'000, 64'000'000);
}
