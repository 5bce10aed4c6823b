#include "platform/Host.h"

#include "platform/FileDescriptor.h"
#include "platform/Files.h"

#include <QDir>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QStorageInfo>

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <ctime>
#include <limits>

namespace {

QByteArrayList fieldsOf(const QByteArray &line)
{
    return line.simplified().split(' ');
}

/// A name that begins with a zero byte is in the abstract namespace.
bool acceptsConnection(const QByteArray &socketName)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketName.size() >= qsizetype(sizeof address.sun_path)) {
        return false;
    }
    std::ranges::copy(socketName, address.sun_path);
    const FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + socketName.size());
    return probe.isOpen() && ::connect(probe.get(), reinterpret_cast<const sockaddr *>(&address), size) == 0;
}

bool isWaylandReachable()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    return !name.isEmpty() && acceptsConnection(name.startsWith('/') ? name : qgetenv("XDG_RUNTIME_DIR") + '/' + name);
}

bool isX11Reachable()
{
    static const QRegularExpression form(R"(^(.*):(\d+)(\.\d+)?$)");
    const QRegularExpressionMatch display = form.match(qEnvironmentVariable("DISPLAY"));
    if (!display.hasMatch()) {
        return false;
    }
    // A display on another host, as SSH forwards it, is taken at its word.
    if (!display.captured(1).isEmpty() && display.captured(1) != u"unix") {
        return true;
    }
    const QByteArray path = "/tmp/.X11-unix/X" + display.captured(2).toLatin1();
    return acceptsConnection(path) || acceptsConnection('\0' + path);
}

} // namespace

QString Host::computerName()
{
    static const QRegularExpression prettyName(R"(^PRETTY_HOSTNAME=(["']?)(.*)\1$)",
                                               QRegularExpression::MultilineOption);
    const QString name = prettyName.match(QString::fromUtf8(Files::read("/etc/machine-info").value)).captured(2);
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

double Host::uptimeSeconds()
{
    timespec time{};
    ::clock_gettime(CLOCK_BOOTTIME, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

int Host::processorCount()
{
    return int(::sysconf(_SC_NPROCESSORS_ONLN));
}

std::optional<Host::CpuTimes> Host::cpuTimes()
{
    return parseCpuTimes(Files::read("/proc/stat").value);
}

std::optional<Host::Memory> Host::memory()
{
    return parseMemory(Files::read("/proc/meminfo").value);
}

std::optional<qint64> Host::freeBytesOnHomeVolume()
{
    const QStorageInfo volume(QDir::homePath());
    return volume.isValid() && volume.isReady() ? std::optional(volume.bytesAvailable()) : std::nullopt;
}

std::optional<QString> Host::localAddress()
{
    const QString preferred = parseDefaultRouteInterface(Files::read("/proc/net/route").value);
    const auto candidates = QList{QNetworkInterface::interfaceFromName(preferred)} + QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &candidate : candidates) {
        if (!candidate.flags().testFlag(QNetworkInterface::IsUp)
            || candidate.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const QNetworkAddressEntry &entry : candidate.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                return entry.ip().toString();
            }
        }
    }
    return std::nullopt;
}

QByteArrayList Host::reachableDisplays()
{
    QByteArrayList platforms;
    if (isWaylandReachable()) {
        platforms << "wayland";
    }
    if (isX11Reachable()) {
        platforms << "xcb";
    }
    return platforms;
}

std::optional<Host::CpuTimes> Host::parseCpuTimes(const QByteArray &procStat)
{
    // cpu user nice system idle iowait irq softirq steal; the guest times that follow are part of user and nice.
    const QByteArrayList fields = fieldsOf(procStat.left(procStat.indexOf('\n')));
    if (fields.size() < 9 || fields[0] != "cpu") {
        return std::nullopt;
    }
    CpuTimes times;
    for (int column = 1; column < 9; ++column) {
        times.total += fields[column].toULongLong();
    }
    times.busy = times.total - fields[4].toULongLong() - fields[5].toULongLong();
    return times;
}

std::optional<Host::Memory> Host::parseMemory(const QByteArray &procMeminfo)
{
    std::optional<qint64> total;
    std::optional<qint64> available;
    for (const QByteArray &line : procMeminfo.split('\n')) {
        if (line.startsWith("MemTotal:")) {
            total = fieldsOf(line).value(1).toLongLong() * 1024;
        } else if (line.startsWith("MemAvailable:")) {
            available = fieldsOf(line).value(1).toLongLong() * 1024;
        }
    }
    return total && available ? std::optional(Memory{*total, *available}) : std::nullopt;
}

QString Host::parseDefaultRouteInterface(const QByteArray &procNetRoute)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    QByteArray best;
    qint64 bestMetric = std::numeric_limits<qint64>::max();
    for (const QByteArray &line : procNetRoute.split('\n')) {
        const QByteArrayList route = fieldsOf(line);
        const qint64 metric = route.value(6).toLongLong();
        if (route.value(1) == "00000000" && route.value(7) == "00000000" && metric < bestMetric) {
            best = route[0];
            bestMetric = metric;
        }
    }
    return QString::fromUtf8(best);
}
