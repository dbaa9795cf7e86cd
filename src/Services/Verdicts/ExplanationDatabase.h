#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Models/CacheKind.h"
#include "Models/SafetyInfo.h"
#include "Services/Verdicts/StringsTable.h"

namespace vantorel {

// One record of the explanation database ("explanations.json"): what a
// well-known cache or data folder is and how safe it is to remove.
// `displayName`, `explanation` and `recoverySteps` are keys of the
// "Explanations" strings table as well as their English texts.
struct BundledExplanationRecord {
    std::string displayName;                            // "display_name"
    std::string tag;                                    // "tag": "safe", "medium", "danger", ...
    std::string explanation;                            // "explanation"
    std::optional<std::vector<std::string>> bundleIds;  // "bundle_ids"
    std::optional<std::string> kind;                    // "kind": a CacheKind raw value
    std::optional<std::string> recoverySteps;           // "recovery_steps"
    std::optional<std::string> reinstallCommand;        // "reinstall_command"

    // "safe" and "medium" in any letter case; every other tag is unknown.
    SafetyLevel safetyLevel() const;
    // Only an exact raw value names a kind.
    std::optional<CacheKind> cacheKind() const;

    bool operator==(const BundledExplanationRecord&) const = default;
};

// An element of the array form of the database: a record with its
// definition key and the further folder names ("aliases") it explains.
struct BundledArrayEntry {
    std::string key;
    BundledExplanationRecord record;
    std::optional<std::vector<std::string>> aliases;

    bool operator==(const BundledArrayEntry&) const = default;
};

// Decoding requires every required member with the right type; optional
// members may be absent or null; unknown members are ignored. Encoding
// leaves absent optional members out.
void to_json(nlohmann::json& json, const BundledExplanationRecord& record);
void from_json(const nlohmann::json& json, BundledExplanationRecord& record);
void to_json(nlohmann::json& json, const BundledArrayEntry& entry);
void from_json(const nlohmann::json& json, BundledArrayEntry& entry);

// The bundled explanation database: records by definition key, folder name
// (key, alias or bundle identifier, in that order of precedence, compared in
// lower case) and bundle identifier. Read and indexed once per process;
// read-only afterwards and safe from any thread.
namespace ExplanationDatabase {

struct Index {
    std::unordered_map<std::string, BundledExplanationRecord> records;
    std::unordered_map<std::string, std::string> keyByLowercasedKey;
    std::unordered_map<std::string, BundledExplanationRecord> recordByAlias;
    std::unordered_map<std::string, std::string> keyByAlias;
    std::unordered_map<std::string, BundledExplanationRecord> recordByBundleID;
    std::unordered_map<std::string, std::string> keyByBundleID;
    std::unordered_map<std::string, std::vector<std::string>> bundleIDsByKey;

    // Indexes database text: the array form when it decodes as a whole,
    // else the object form keyed by definition key (which has no aliases);
    // text that decodes as neither gives an empty index.
    static Index build(std::string_view bytes);

    const BundledExplanationRecord* record(const std::string& key) const;
    std::optional<std::string> definitionKey(std::string_view folderName) const;
    const BundledExplanationRecord* match(std::string_view folderName) const;
};

// The process's index of the embedded "explanations.json".
const Index& index();

// The record of a definition key, exact letter case; null when there is none.
// Records live as long as the process.
const BundledExplanationRecord* record(const std::string& key);
std::optional<CacheKind> kind(const std::string& key);
std::vector<std::string> allBundleIDs(const std::string& key);
// The definition key, in the database's own letter case, that claims a
// folder name by key, alias or bundle identifier.
std::optional<std::string> definitionKey(std::string_view folderName);
const BundledExplanationRecord* matchBundledDatabase(std::string_view folderName);

// The verdict a record gives, its texts (recovery steps included) looked up
// in `bundle`. The reinstall command is the caller's: junk findings carry
// none, and developer rows pass the record's own `reinstallCommand` or one
// they worked out for the project.
SafetyInfo safetyInfo(const BundledExplanationRecord& record, std::optional<std::string> reinstallCommand = {},
                      const StringsTable& bundle = StringsTable::explanations());
// Level unknown for a name the caller expected the database to know.
SafetyInfo safetyInfoForUnknownBundledLookup(std::string friendlyFallback);

// "We are not sure what this is. We recommend leaving it alone."
const std::string& unsureExplanation();

}  // namespace ExplanationDatabase

}  // namespace vantorel
