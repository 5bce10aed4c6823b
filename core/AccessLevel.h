#pragma once

#include <QString>

#include <array>
#include <optional>

/// What clients may do. Each level includes those below it.
enum class AccessLevel { off, chatOnly, readFiles, writeFiles, execute, fullAccess };

inline constexpr std::array allAccessLevels{AccessLevel::off,        AccessLevel::chatOnly, AccessLevel::readFiles,
                                            AccessLevel::writeFiles, AccessLevel::execute,  AccessLevel::fullAccess};

[[nodiscard]] constexpr int rawValue(AccessLevel level)
{
    return static_cast<int>(level);
}

[[nodiscard]] std::optional<AccessLevel> accessLevelFrom(qint64 rawValue);
[[nodiscard]] QString shortName(AccessLevel level);
[[nodiscard]] QString summary(AccessLevel level);

/// The number with the short name, as in "2 (READ)".
[[nodiscard]] QString numberAndName(AccessLevel level);

/// Said where the level was changed when the change could not be saved, as on a disk that was full from the start.
inline constexpr auto unkeptLevelNotice = "Not saved: this level holds only until VYR Base quits";
