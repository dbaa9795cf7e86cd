#pragma once

#include <optional>
#include <string_view>

namespace vantorel {

class UserDefaults;

// The user's appearance choice, stored under "appearance.mode".
enum class AppearanceMode { system, light, dark };

namespace AppearanceModes {

inline constexpr std::string_view key = "appearance.mode";

std::optional<AppearanceMode> fromRawValue(std::string_view raw);
std::string_view rawValue(AppearanceMode mode);

// The stored mode for code that runs before any window: "system" when
// absent or unknown.
AppearanceMode current(const UserDefaults& defaults);
// The mode the main window shows: dark until a value is stored, "system"
// for a stored value that names no mode.
AppearanceMode windowMode(const UserDefaults& defaults);

}  // namespace AppearanceModes
}  // namespace vantorel
