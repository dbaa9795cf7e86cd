#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Models/DeveloperFindings.h"
#include "Platform/Clock.h"
#include "Services/Storage/JSONPathStore.h"

namespace vantorel {

void to_json(nlohmann::json& json, const ExcludedSimulatorRuntimeEntry& entry);
void from_json(const nlohmann::json& json, ExcludedSimulatorRuntimeEntry& entry);

// The simulator runtimes the user excluded from scans, kept in
// "excluded_simulator_runtimes.json" in the support folder and keyed by the
// runtime's image identifier. A runtime is also excluded when an entry has
// its build, so a runtime the tool lists again under a new image keeps
// its exclusion.
namespace ExcludedSimulatorRuntimesStore {

inline constexpr const char* fileName = "excluded_simulator_runtimes.json";

// The shared file store (exposed so tests can reload it or make its writes
// fail).
JSONPathStore<ExcludedSimulatorRuntimeEntry>& store();

// An entry has this image identifier, or the same build (trimmed, ignoring
// case; an empty build matches none).
bool isExcluded(const std::string& imageID, const std::string& build);

// The same for a runtime, and also when an earlier release excluded it as a
// path: that exclusion is moved here (dated `now`) and the path entry
// removed once this file was saved. Excluded either way.
bool isExcluded(const SimulatorRuntime& runtime, Date now);

// The path key under which an earlier release excluded the runtime: its
// location, or a folder directly inside the machine's
// "Library/Developer/CoreSimulator/Volumes" named "<anything>_<build>".
std::optional<std::string> legacyPathKey(const SimulatorRuntime& runtime);

// Every entry, by display name in the Finder's order ("iOS 9.3 Runtime"
// before "iOS 17.2 Runtime").
std::vector<ExcludedSimulatorRuntimeEntry> allEntries();

// Adds or replaces the runtime's entry; false when the file was not saved.
bool write(const SimulatorRuntime& runtime, Date date);

}  // namespace ExcludedSimulatorRuntimesStore
}  // namespace vantorel
