#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Models/SharedText.h"

namespace vantorel {

// How cautious the application is about removing a finding. Declaration
// order is the order of `allSafetyLevels` and of the raw values below.
enum class SafetyLevel { safe, medium, unknown };

inline constexpr std::array<SafetyLevel, 3> allSafetyLevels{SafetyLevel::safe, SafetyLevel::medium,
                                                            SafetyLevel::unknown};

// "safe", "medium", "unknown": the stored form of a level.
std::string_view rawValue(SafetyLevel level);
// Exact match only: "Safe" or "danger" give no level.
std::optional<SafetyLevel> safetyLevelFromRawValue(std::string_view raw);

// "Safe to Clean", "Check First", "Not Sure", localized.
std::string displayName(SafetyLevel level);
// Findings the application is not sure about are never listed.
bool canSurfaceInScanResults(SafetyLevel level);
// Least to most cautious: safe < medium < unknown. Where verdicts compete,
// the highest wins.
int sortOrder(SafetyLevel level);
// The symbol that marks the level; `filled` picks the filled variant.
std::string_view symbolName(SafetyLevel level, bool filled);

// Encoded and decoded as the raw value; decoding an unknown text throws
// nlohmann::json::type_error like any other malformed JSON value.
void to_json(nlohmann::json& json, SafetyLevel level);
void from_json(const nlohmann::json& json, SafetyLevel& level);

// A whole safety verdict: its level and the texts that explain it. The texts
// are shared: a verdict copied into every row of a scan holds them once.
struct SafetyInfo {
    SafetyLevel level = SafetyLevel::unknown;
    SharedText headline;
    SharedText explanation;
    SharedText recoverySteps;                     // empty when there is nothing to say
    std::optional<std::string> reinstallCommand;  // absent for junk findings

    bool operator==(const SafetyInfo&) const = default;
};

void to_json(nlohmann::json& json, const SafetyInfo& info);
void from_json(const nlohmann::json& json, SafetyInfo& info);

// Combines hashes the way every hashed record of this folder does.
inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace vantorel

template <>
struct std::hash<vantorel::SafetyInfo> {
    std::size_t operator()(const vantorel::SafetyInfo& info) const noexcept;
};
