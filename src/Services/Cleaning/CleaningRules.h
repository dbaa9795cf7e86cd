#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/CacheItem.h"
#include "Models/DeveloperFindings.h"
#include "Models/LargeFile.h"
#include "Models/LargeFileDuplicates.h"
#include "Services/Cleaning/CleaningValues.h"
#include "Services/Deletion/Report/DeletionItems.h"
#include "Services/LargeFiles/DuplicateFileDetector.h"

// How selections and findings become deletion candidates, and the other
// decisions of the cleaning road that depend only on values. The store
// wires these to its published lists; nothing here touches the disk unless
// the caller hands in a function that does.
namespace vantorel::CleaningRules {

using ReinstallEvaluator = std::function<ReinstallSafetyStatus(const std::filesystem::path&)>;
using PathTest = std::function<bool(const std::filesystem::path&)>;

// ---- Candidates of one row -------------------------------------------------

// The second line of a cache location: what follows the app folder inside
// "Library/Application Support/<folder>", else the folder name.
std::string cacheLocationLabel(const CacheLocation& location);
// "DerivedData" (any case) is rebuilt by Xcode; other folders ask the
// reinstall evaluator.
ReinstallSafetyStatus cacheReinstallStatus(const std::filesystem::path& path, const ReinstallEvaluator& evaluator);
// One candidate per location, in location order, sharing the item's headline.
std::vector<DeletionCandidate> cacheCandidates(const CacheItem& item, const ReinstallEvaluator& evaluator);
// The subtitle of an Android system image: its path below "system-images".
std::optional<std::string> androidSystemImageSubtitle(const std::filesystem::path& url, const std::string& home);
DeletionCandidate devToolCandidate(const DevTool& tool, const std::filesystem::path& url, GitWorktreeStatus gitStatus,
                                   const std::string& home);
DeletionCandidate simulatorCandidate(const SimulatorDevice& device);
DeletionCandidate runtimeCandidate(const SimulatorRuntime& runtime);
DeletionCandidate artifactCandidate(const ProjectCacheArtifact& artifact);

// ---- The selection as one list ---------------------------------------------

struct SelectionSources {
    const std::vector<CacheItem>& cacheItems;
    const std::vector<DevTool>& devTools;
    const std::vector<SimulatorDevice>& simulatorDevices;
    const std::vector<SimulatorRuntime>& simulatorRuntimes;
    const std::vector<ProjectGroup>& projectGroups;
    const std::map<std::string, GitWorktreeStatus>& repoStatusByPath;
    const std::set<std::string>& cacheIDs;
    const std::set<std::string>& devToolIDs;
    const std::set<std::string>& simulatorIDs;
    const std::set<std::string>& runtimeIDs;
    const std::set<std::string>& artifactIDs;
    std::string home;
    ReinstallEvaluator reinstallEvaluator;
};

// Caches, detected tools, devices, runtimes, artefacts; one candidate per
// path (the earlier kind wins), largest first.
std::vector<DeletionCandidate> selectionCandidates(const SelectionSources& sources);

// Candidates of equal path (as built) after the first leave; then largest first.
std::vector<DeletionCandidate> firstPerPathLargestFirst(const std::vector<DeletionCandidate>& candidates,
                                                        bool compareStandardized);

// Rows and bytes of the selection, each row counted once.
struct SelectionTotals {
    int count = 0;
    int64_t bytes = 0;
    bool operator==(const SelectionTotals&) const = default;
};
SelectionTotals selectionTotals(const SelectionSources& sources);

// ---- Safe cleanups -----------------------------------------------------------

struct SafeCleanupSources {
    const std::vector<CacheItem>& cacheItems;
    const std::vector<DevTool>& devTools;
    const std::vector<ProjectGroup>& projectGroups;
    const std::map<std::string, GitWorktreeStatus>& repoStatusByPath;
    std::string home;
    bool includingProjects = true;
    std::function<bool(const CacheItem&)> cacheCounts;
    std::function<bool(const DevTool&)> toolCounts;
    std::function<bool(const ProjectCacheArtifact&)> artifactCounts;
    PathTest isReachable;
    PathTest isOfferedForCleanup;
    ReinstallEvaluator reinstallEvaluator;
};

// Projects, then tools, then caches; first per standardized path; largest
// first with ties in that order.
std::vector<DeletionCandidate> safeCleanupCandidates(const SafeCleanupSources& sources);

// Keeps candidates known to be clean in git; a group of paths that must go
// together stays out whole when one of its candidates is not clean.
std::vector<DeletionCandidate> gitCleanCandidates(const std::vector<DeletionCandidate>& candidates,
                                                  const std::map<std::string, GitWorktreeStatus>& statuses,
                                                  const std::vector<std::vector<std::string>>& keptTogether);

// The standardized path text; a text that is already standardized (absolute,
// no empty, "." or ".." component, no trailing slash) is returned as it is
// without splitting it, which is what almost every row path is.
std::string standardizedKey(const std::filesystem::path& path);

// Standardized paths, first occurrence kept, in candidate order.
std::vector<std::string> uniqueStandardizedPaths(const std::vector<DeletionCandidate>& candidates);

// What the deleter is handed: each standardized path once, in candidate
// order; names and sizes of a later candidate of the same path win.
struct DeletionPlan {
    std::vector<std::filesystem::path> urls;
    std::map<std::string, std::string> names;
    std::map<std::string, int64_t> sizes;
    int64_t totalBytes = 0;  // each path counted once
};
DeletionPlan deletionPlan(const std::vector<DeletionCandidate>& candidates);

// Candidate ids removed without the Trash (simulator devices and runtimes).
std::set<std::string> permanentlyDeletedIDs(const std::vector<DeletionCandidate>& candidates,
                                            const std::set<std::string>& runtimePaths);

// Whether a results row is already hidden by the running interactive cleanup.
bool isVisuallyRemoved(const std::vector<std::string>& paths, const std::set<std::string>& targets,
                       const std::set<std::string>& removed);

// ---- Confirmation friction ---------------------------------------------------

bool needsSecondConfirmation(const std::vector<DeletionCandidate>& candidates);
bool needsReinstallFriction(const std::vector<DeletionCandidate>& candidates);
bool needsUncommittedGitFriction(const std::vector<DeletionCandidate>& candidates);
std::string highRiskMessage(bool removesSimulators);
std::string uncommittedGitMessage(bool removesSimulators);

// ---- Totals --------------------------------------------------------------------

inline constexpr int64_t largestCountedCleanup = 2'000'000'000'000;
inline constexpr int64_t movedTotalCap = 1'000'000'000'000'000;
// The all-time total after a cleanup of `bytes`; none when the cleanup does
// not count (0, negative, or more than a disk could plausibly free).
std::optional<int64_t> movedTotalAfter(int64_t current, int64_t bytes);

// ---- Large files and duplicates --------------------------------------------------

// Rows with at least one deleted part and every part deleted or gone from disk.
std::vector<LargeFile> clearedLargeFiles(const LargeFileRows& rows, const std::set<std::string>& deletedPaths,
                                         const PathTest& exists);

// One set of a confirmed duplicate cleanup: the copy that stays and the
// copies that would go.
struct DuplicateRemoval {
    std::string setID;
    LargeFile keeper;
    std::vector<LargeFile> extras;

    bool operator==(const DuplicateRemoval&) const = default;
};

// Every copy but the keeper of each set. A keeper that is not one of the
// set's copies falls back to the suggested keeper; a set where neither names
// one of its copies is refused whole, so no set ever loses its last copy.
struct DuplicateTargets {
    std::vector<LargeFile> targets;  // the extras of every removal, set by set
    std::vector<std::string> refusedSetIDs;
    std::vector<DuplicateRemoval> removals;
};
DuplicateTargets duplicateTargets(const std::vector<DuplicateCopySet>& sets,
                                  const std::map<std::string, std::string>& keeperByGroupID);

// What the re-check before the move reads: each removal's content id,
// keeper and extra copies, by their standardized paths.
std::vector<DuplicateRecheckSet> duplicateRecheckSets(const std::vector<DuplicateRemoval>& removals);

// The reasons a copy stays after the re-check, shown where the cleanup's
// other skips are.
inline constexpr const char* duplicateKeeperGone =
    "The copy you chose to keep was deleted or moved since the scan, so this copy stayed.";
inline constexpr const char* duplicateKeeperChanged =
    "The copy you chose to keep changed since the scan, so this copy stayed.";
inline constexpr const char* duplicateCopyChanged = "This copy changed since the scan, so it stayed.";

// A set moves nothing unless its keeper still holds the set's content; then
// each extra copy moves only while it holds that content too, and every
// copy that stays is a skip with its reason. `checks` answers `removals`
// one to one; a removal without an answer stays, skipped for safety.
struct RecheckedDuplicates {
    std::vector<LargeFile> targets;
    std::vector<SkippedDeletionItem> skipped;
};
RecheckedDuplicates recheckedDuplicateTargets(const std::vector<DuplicateRemoval>& removals,
                                              const std::vector<DuplicateRecheck>& checks);

}  // namespace vantorel::CleaningRules
