#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Models/CacheItem.h"
#include "Models/DeveloperFindings.h"
#include "Models/InstalledApps.h"
#include "Models/LastScanRows.h"
#include "Models/UninstallPlans.h"
#include "Services/LastScan/LastScanSnapshot.h"

// The bridge between live findings and saved records. What is saved is the
// finding as the user saw it; selection, whether an app runs, the volume it
// lives on and derived identities are not: restored findings are unselected
// and get the identity a live finding of the same key and folders has, so a
// fresh scan recognises them. A saved row that can no longer become a
// finding is left out; an unknown status or project type falls back without
// dropping its row.
namespace vantorel {

SavedSafety saved(const SafetyInfo& info);
SafetyInfo restored(SavedSafety safety);

// A cache item's folders pair with its standardized paths position by
// position; extra folders without a path are not saved.
SavedCacheItem saved(const CacheItem& item);
std::optional<CacheItem> restored(SavedCacheItem item);

SavedDevTool saved(const DevTool& tool);
std::optional<DevTool> restored(SavedDevTool tool);

// None for a device whose id is not a UUID: the file holds devices by UUID,
// and one malformed id would make the whole file unreadable.
std::optional<SavedSimulatorDevice> saved(const SimulatorDevice& device);
SimulatorDevice restored(SavedSimulatorDevice device);

SavedSimulatorRuntime saved(const SimulatorRuntime& runtime);
SimulatorRuntime restored(SavedSimulatorRuntime runtime);

SavedProjectGroup saved(const ProjectGroup& group);
std::optional<ProjectGroup> restored(SavedProjectGroup group);

SavedInstalledApp saved(const InstalledApp& app, std::optional<int64_t> removableBytes);
InstalledApp restored(SavedInstalledApp app);

SavedLeftover saved(const UninstallItem& item);
std::optional<UninstallItem> restored(SavedLeftover leftover);

// The rows of the asked sections the snapshot holds, each with its save
// date (also when every row was dropped), and the removable bytes of the
// saved apps by bundle path, a later app of one path winning. The rows take
// their texts from the snapshot instead of copying them.
LastScanRows restoreLastScanRows(LastScanSnapshot snapshot, const std::set<LastScanSection>& sections);

// Moves the part's rows after the rows' own, section by section; a later
// app of one path wins.
void appendRestoredRows(LastScanRows& rows, LastScanRows part);

// A file's version and build, and the rows of every section it holds.
struct RestoredLastScan {
    int64_t version = 0;
    std::string appBuild;
    LastScanRows rows;
};

// Prepares a stretch of saved rows before they become findings: drops or
// trims rows (as `LastScanSnapshot::removeRows` does). Called on the reading
// threads, a stretch at a time, several at once.
using SavedRowsPreparation = std::function<void(LastScanSnapshot& stretch)>;

// Takes a copy of the first rows of a long section's restored rows, with the
// file's version and build: that section's first screenful, shown while the
// rest is still being read. Called on a reading thread.
using FirstRowsConsumer = std::function<void(RestoredLastScan first)>;

// The rows of that first screenful: more than any window shows at once, few
// enough that copying them costs little beside reading them.
inline constexpr std::size_t firstScreenfulLength = 256;

// The rows of every section of a file, straight from its bytes: each stretch
// of rows is prepared and restored on the thread that read it, so the
// file's records are never all held at once. The same rows as
// `restoreLastScanRows` of the prepared whole; none when anything in the
// file is unreadable. `first`, when given, hears of the first screenful of
// each section whose first stretch is full (more rows may follow) as soon as
// that stretch is restored, once a section and before this returns; a file
// found unreadable later still returns none.
std::optional<RestoredLastScan> restoreLastScanFile(const std::filesystem::path& file,
                                                    const SavedRowsPreparation& prepare, bool* existed = nullptr,
                                                    const FirstRowsConsumer& first = {});

}  // namespace vantorel
