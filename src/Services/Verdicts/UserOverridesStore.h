#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Models/SafetyInfo.h"
#include "Platform/Clock.h"
#include "Services/Storage/JSONPathStore.h"

namespace vantorel {

// The user's own safety verdict for one folder. All three members are
// required in the file; an entry missing one is skipped.
struct UserOverrideEntry {
    std::string overrideTag;  // "safe" or "medium" in any letter case; anything else is unknown
    Date overrideDate{};
    std::string originalTag;  // kept for the record, never used for a decision

    bool operator==(const UserOverrideEntry&) const = default;
};

void to_json(nlohmann::json& json, const UserOverrideEntry& entry);
void from_json(const nlohmann::json& json, UserOverrideEntry& entry);

// The overrides kept in "user_overrides.json" in the support folder, keyed
// by standardized path: an override applies to exactly one folder, neither
// to its parent nor to anything inside it. Entries are only ever read and
// removed here; they come from the file.
namespace UserOverridesStore {

inline constexpr const char* fileName = "user_overrides.json";

// The shared file store (exposed so tests can reload it or make its writes
// fail).
JSONPathStore<UserOverrideEntry>& store();

// The key of a path: its standardized form, links left as they are.
std::string canonicalKey(const std::filesystem::path& path);

std::optional<UserOverrideEntry> read(const std::filesystem::path& path);
// The same for a path given as its key, its standardized form.
std::optional<UserOverrideEntry> readStandardized(const std::string& standardized);
std::set<std::string> allOverriddenPaths();
// True when there was nothing to remove or the file was rewritten without
// the entry; false when the rewrite failed (the entry is then gone from
// memory but returns with the next launch).
bool remove(const std::filesystem::path& path);

// The verdict of an override, shown under the given headline.
SafetyInfo safetyInfo(const UserOverrideEntry& entry, std::string friendlyHeadline);

}  // namespace UserOverridesStore

}  // namespace vantorel
