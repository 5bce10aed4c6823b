#pragma once

#include "core/AppConfig.h"

namespace Legal {

inline constexpr auto currentEULAVersion = "2026.02.05";

/// Whether the user has accepted the current version of the end-user agreement.
[[nodiscard]] inline bool eulaAccepted()
{
    return AppConfig::defaults().boolean(PreferenceKey::eulaAccepted)
        && AppConfig::defaults().text(PreferenceKey::eulaVersion) == currentEULAVersion;
}

} // namespace Legal
