/*
 * Looks up and removes the user's verdicts by folder and turns one into the SafetyInfo to display.
 * A path is standardized into a key before it reaches the store, so lookups and removals agree on
 * one spelling; readStandardized() skips that step and needs the key ready made. All access goes
 * through the single instance that store() creates on first use.
 */
#include "Services/Verdicts/UserOverridesStore.h"

#include <nlohmann/json.hpp>

#include "Platform/AsciiCase.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

void to_json(nlohmann::json& json, const UserOverrideEntry& entry) {
    json = nlohmann::json{{"overrideTag", entry.overrideTag},
                          {"overrideDate", JSONPathFile::encodeDate(entry.overrideDate)},
                          {"originalTag", entry.originalTag}};
}

// at() throws on an absent member and get() on a value that is not a string, so an incomplete
// entry ends in an exception rather than in default values.
void from_json(const nlohmann::json& json, UserOverrideEntry& entry) {
    entry.overrideTag = json.at("overrideTag").get<std::string>();
    entry.overrideDate = JSONPathFile::decodeDate(json.at("overrideDate"));
    entry.originalTag = json.at("originalTag").get<std::string>();
}

namespace UserOverridesStore {

JSONPathStore<UserOverrideEntry>& store() {
    static JSONPathStore<UserOverrideEntry> shared(fileName);
    return shared;
}

std::string canonicalKey(const std::filesystem::path& path) {
    return standardizedPath(path);
}

std::optional<UserOverrideEntry> read(const std::filesystem::path& path) {
    return readStandardized(canonicalKey(path));
}

std::optional<UserOverrideEntry> readStandardized(const std::string& key) {
    // The entry is copied into the optional inside the callback, so the caller holds no reference
    // into the store's entries.
    return store().read([&](const auto& entries) -> std::optional<UserOverrideEntry> {
        const auto found = entries.find(key);
        if (found == entries.end()) return std::nullopt;
        return found->second;
    });
}

std::set<std::string> allOverriddenPaths() {
    return store().keys();
}

bool remove(const std::filesystem::path& path) {
    const auto key = canonicalKey(path);
    return store().update([&](auto& entries) { return entries.erase(key) > 0; });
}

SafetyInfo safetyInfo(const UserOverrideEntry& entry, std::string friendlyHeadline) {
    const auto tag = lowercased(entry.overrideTag);
    // Moves the headline out of the parameter, so it may run just once per call; each use below
    // returns at once.
    auto verdict = [&](SafetyLevel level, std::string_view text) {
        return SafetyInfo{level, std::move(friendlyHeadline), localized(text), {}, std::nullopt};
    };
    if (tag == "safe") return verdict(SafetyLevel::safe, "You marked this as Safe to Clean.");
    if (tag == "medium") return verdict(SafetyLevel::medium, "You marked this as Check First.");
    return verdict(SafetyLevel::unknown, "You marked this as Not Sure.");
}

}  // namespace UserOverridesStore
}  // namespace vantorel
