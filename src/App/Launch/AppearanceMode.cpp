/*
 * Converts the appearance choice between its enum and its stored text through one table, so the
 * two directions cannot disagree. Reading the setting always yields a mode: unknown text counts as
 * system, and the two readers differ only in what a missing value means.
 */
#include "App/Launch/AppearanceMode.h"

#include <array>
#include <string>
#include <utility>

#include "Platform/UserDefaults.h"

namespace vantorel::AppearanceModes {

namespace {

constexpr std::array<std::pair<AppearanceMode, std::string_view>, 3> rawValues{{
    {AppearanceMode::system, "system"},
    {AppearanceMode::light, "light"},
    {AppearanceMode::dark, "dark"},
}};

}  // namespace

std::optional<AppearanceMode> fromRawValue(std::string_view raw) {
    for (const auto& [mode, text] : rawValues)
        if (text == raw) return mode;
    return std::nullopt;
}

std::string_view rawValue(AppearanceMode mode) {
    for (const auto& [candidate, text] : rawValues)
        if (candidate == mode) return text;
    return "system";
}

AppearanceMode current(const UserDefaults& defaults) {
    auto stored = defaults.stringValue(std::string(key));
    return stored ? fromRawValue(*stored).value_or(AppearanceMode::system) : AppearanceMode::system;
}

AppearanceMode windowMode(const UserDefaults& defaults) {
    // Only a missing value gives dark. A stored value that names no mode passes this test and
    // becomes system in current.
    if (!defaults.object(std::string(key))) return AppearanceMode::dark;
    return current(defaults);
}

}  // namespace vantorel::AppearanceModes
