#include "core/AccessLevel.h"

namespace {

struct Labels {
    const char *shortName;
    const char *summary;
};

constexpr std::array<Labels, allAccessLevels.size()> labels{{
    {"OFF", "Kill switch — nothing gets through"},
    {"CHAT", "Chat only — no system access"},
    {"READ", "Can read files in approved paths"},
    {"WRITE", "Can read + write in sandbox"},
    {"EXEC", "Can run approved commands"},
    {"FULL", "Unrestricted — use with extreme caution"},
}};

} // namespace

std::optional<AccessLevel> accessLevelFrom(qint64 rawValue)
{
    if (rawValue < 0 || rawValue >= std::ssize(allAccessLevels)) {
        return std::nullopt;
    }
    return allAccessLevels.at(rawValue);
}

QString shortName(AccessLevel level)
{
    return labels.at(rawValue(level)).shortName;
}

QString summary(AccessLevel level)
{
    return labels.at(rawValue(level)).summary;
}

QString numberAndName(AccessLevel level)
{
    return QString::number(rawValue(level)) + " (" + shortName(level) + ')';
}
