#pragma once

#include <array>
#include <cmath>
#include <optional>

#include "Platform/UserDefaults.h"

namespace vantorel::DevToolsStalenessOption {

// The user defaults key of the staleness setting.
inline constexpr const char* key = "devTools.stalenessThreshold";

// The choices, in days, in the order they are offered; 0 is "never stale"
// to every reader of the setting.
inline constexpr std::array<int, 6> allDays{30, 90, 180, 365, 730, 0};

// The choice of that many days, or none for any other number.
inline std::optional<int> fromRawValue(long long days) {
    for (int choice : allDays)
        if (choice == days) return choice;
    return std::nullopt;
}

// The setting in days: 180 when unset, 0 when switched off, else one of
// the choices; any other number reads as 180, a stored value that is no
// number as 0.
inline int currentThresholdDays(const UserDefaults& defaults) {
    const auto value = defaults.object(key);
    if (!value) return 180;
    if (value->is_number_integer()) return fromRawValue(value->get<long long>()).value_or(180);
    // A fraction counts by its whole part; a number far outside every
    // choice is none of them.
    if (value->is_number_float()) {
        const double days = value->get<double>();
        return std::abs(days) < 1e6 ? fromRawValue(static_cast<long long>(days)).value_or(180) : 180;
    }
    return 0;
}

}  // namespace vantorel::DevToolsStalenessOption
