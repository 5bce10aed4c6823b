#include "ui/dashboard/AccessRules.h"

#include "core/AccessLevel.h"
#include "ui/common/VyrRenderer.h"

#include <numbers>

namespace {

constexpr double trackInset = 14;
constexpr double lastStop = allAccessLevels.size() - 1;

} // namespace

int AccessRules::levelFromPosition(double x, double width)
{
    const double track = width - 2 * trackInset;
    return track > 0 ? int(std::clamp(std::round((x - trackInset) / track * lastStop), 0.0, lastStop)) : 0;
}

double AccessRules::positionOfLevel(double level, double width)
{
    return (width - 2 * trackInset) * level / lastStop + trackInset;
}

QList<qreal> AccessRules::simulatedLevels(bool isOff, bool serverRunning)
{
    return simulatedLevelsAt(VyrRenderer::now(), isOff, serverRunning);
}

QList<qreal> AccessRules::simulatedLevelsAt(double time, bool isOff, bool serverRunning)
{
    const auto [base, amplitude] = [&] {
        if (isOff) {
            return std::pair(0.08F, 0.02F);
        }
        return serverRunning ? std::pair(0.18F, 0.08F) : std::pair(0.12F, 0.04F);
    }();
    QList<qreal> levels;
    for (int i = 0; i < VyrRenderer::seriesLength; ++i) {
        // Both sines repeat after 20 pi. Unreduced, the angle is too large for a float to tell one second from the
        // next.
        const auto angle = float(std::fmod(0.5 * time + 0.15 * i, 20 * std::numbers::pi));
        levels.append(base + amplitude * std::sin(angle) + amplitude * std::sin(2.3F * angle) * 0.5F);
    }
    return levels;
}
