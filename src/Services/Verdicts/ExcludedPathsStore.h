#pragma once

#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Platform/Clock.h"
#include "Services/Storage/JSONPathStore.h"

namespace vantorel {

// One folder or file the user excluded from every scan.
struct ExcludedPathEntry {
    std::string path;         // the canonical path, equal to the entry's key
    std::string displayName;  // what the exclusions list shows
    Date dateAdded{};

    bool operator==(const ExcludedPathEntry&) const = default;
};

void to_json(nlohmann::json& json, const ExcludedPathEntry& entry);
void from_json(const nlohmann::json& json, ExcludedPathEntry& entry);

// The user's exclusions, kept in "excluded_paths.json" in the support folder
// and keyed by canonical path: standardized, then with symbolic links
// resolved, so a folder reached through a link is excluded under its real
// path. An exclusion covers the path and everything inside it.
namespace ExcludedPathsStore {

inline constexpr const char* fileName = "excluded_paths.json";

// The shared file store (exposed so tests can reload it or make its writes
// fail).
JSONPathStore<ExcludedPathEntry>& store();

std::string canonicalKey(const std::filesystem::path& path);

// The path or one of its ancestors is excluded.
bool isExcluded(const std::filesystem::path& path);
// The same for a path given as its text, parsed only when anything is
// excluded at all.
bool isPathTextExcluded(const std::string& pathText);
// An entry exists for exactly this path.
bool contains(const std::filesystem::path& path);
std::set<std::string> allExcludedPaths();

// Adds or replaces the exclusion. The exclusion applies at once, for the rest
// of the process, even when the file cannot be written; the answer says
// whether it was saved.
bool write(const std::filesystem::path& path, std::string displayName, Date date);
// False only when an exclusion was removed but the file could not be written.
bool remove(const std::filesystem::path& path);

// What the user is told when an exclusion could not be saved.
std::string couldNotSaveMessage();

}  // namespace ExcludedPathsStore

}  // namespace vantorel
