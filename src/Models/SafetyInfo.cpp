/*
 * Gives safety levels their stored texts, shown names, order and symbols, and moves whole verdicts
 * to and from JSON. A verdict's level is written and read through the level's own JSON functions,
 * so one table decides which texts are accepted. The hash covers the same five fields that
 * equality compares, so equal verdicts hash alike.
 */
#include "Models/SafetyInfo.h"

#include <nlohmann/json.hpp>

#include "Models/RawValues.h"
#include "Utilities/Localization.h"

namespace vantorel {

namespace {

constexpr RawValueTable<SafetyLevel, 3> levelTable{{{
    {SafetyLevel::safe, "safe"},
    {SafetyLevel::medium, "medium"},
    {SafetyLevel::unknown, "unknown"},
}}};

}  // namespace

std::string_view rawValue(SafetyLevel level) {
    return levelTable.text(level);
}

std::optional<SafetyLevel> safetyLevelFromRawValue(std::string_view raw) {
    return levelTable.parse(raw);
}

std::string displayName(SafetyLevel level) {
    switch (level) {
    case SafetyLevel::safe:
        return localized("Safe to Clean");
    case SafetyLevel::medium:
        return localized("Check First");
    case SafetyLevel::unknown:
        return localized("Not Sure");
    }
    // A value outside the named cases is treated as `unknown`, here and in the order and symbol
    // below.
    return localized("Not Sure");
}

bool canSurfaceInScanResults(SafetyLevel level) {
    return level != SafetyLevel::unknown;
}

int sortOrder(SafetyLevel level) {
    switch (level) {
    case SafetyLevel::safe:
        return 0;
    case SafetyLevel::medium:
        return 1;
    case SafetyLevel::unknown:
        return 2;
    }
    // Ranks as high as `unknown`, so an unnamed value is never taken for a less cautious one.
    return 2;
}

std::string_view symbolName(SafetyLevel level, bool filled) {
    switch (level) {
    case SafetyLevel::safe:
        return filled ? "checkmark.circle.fill" : "checkmark.circle";
    case SafetyLevel::medium:
        return filled ? "questionmark.circle.fill" : "questionmark.circle";
    case SafetyLevel::unknown:
        return filled ? "exclamationmark.circle.fill" : "exclamationmark.circle";
    }
    return "exclamationmark.circle";
}

void to_json(nlohmann::json& json, SafetyLevel level) {
    levelTable.encode(json, level);
}

void from_json(const nlohmann::json& json, SafetyLevel& level) {
    levelTable.decode(json, level, "safety level");
}

void to_json(nlohmann::json& json, const SafetyInfo& info) {
    json = nlohmann::json{{"level", info.level},
                          {"headline", info.headline},
                          {"explanation", info.explanation},
                          {"recoverySteps", info.recoverySteps}};
    // The key is left out when there is no command, rather than written as null.
    if (info.reinstallCommand) json["reinstallCommand"] = *info.reinstallCommand;
}

// The four fields read with `at` are required, and a missing one throws. Fields are assigned one
// by one, so after a throw `info` may hold a mix of new and old values.
void from_json(const nlohmann::json& json, SafetyInfo& info) {
    info.level = json.at("level").get<SafetyLevel>();
    info.headline = json.at("headline").get<SharedText>();
    info.explanation = json.at("explanation").get<SharedText>();
    info.recoverySteps = json.at("recoverySteps").get<SharedText>();
    // Clears a command left from earlier use of `info`, since the key may be absent. A null counts
    // as absent too.
    info.reinstallCommand.reset();
    if (auto found = json.find("reinstallCommand"); found != json.end() && !found->is_null())
        info.reinstallCommand = found->get<std::string>();
}

}  // namespace vantorel

std::size_t std::hash<vantorel::SafetyInfo>::operator()(const vantorel::SafetyInfo& info) const noexcept {
    std::size_t seed = std::hash<int>{}(static_cast<int>(info.level));
    vantorel::hashCombine(seed, std::hash<vantorel::SharedText>{}(info.headline));
    vantorel::hashCombine(seed, std::hash<vantorel::SharedText>{}(info.explanation));
    vantorel::hashCombine(seed, std::hash<vantorel::SharedText>{}(info.recoverySteps));
    // Adding 1 keeps a present command whose hash is 0 apart from an absent one, which contributes
    // 0.
    vantorel::hashCombine(seed, info.reinstallCommand ? std::hash<std::string>{}(*info.reinstallCommand) + 1 : 0);
    return seed;
}
