#pragma once

#include "Platform/UserDefaults.h"

namespace vantorel::DevToolsStalenessOption {

// The user defaults key of the staleness setting.
inline constexpr const char* key = "devTools.stalenessThreshold";

// The setting in days: 180 when unset, 0 when switched off, else one of
// 30, 90, 180, 365 and 730 (any other value reads as 180).
inline int currentThresholdDays(const UserDefaults& defaults) {
    const auto value = defaults.integerValue(key);
    if (!value) return 180;
    switch (*value) {
    case 0:
    case 30:
    case 90:
    case 180:
    case 365:
    case 730:
        return static_cast<int>(*value);
    default:
        return 180;
    }
}

}  // namespace vantorel::DevToolsStalenessOption
