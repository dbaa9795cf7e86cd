/*
 * Turns scan findings into deletion candidates, narrows and orders those lists, and works out the
 * questions, texts and totals that go with a cleanup. Two paths lead in: selectionCandidates takes
 * what the user ticked, safeCleanupCandidates takes what its source's tests let through, and both
 * build candidates with the same helpers before dropping repeated paths and sorting by size.
 * Duplicate files follow their own chain, where duplicateTargets picks keepers,
 * duplicateRecheckSets prepares a second look and recheckedDuplicateTargets matches the answers
 * back by position. The functions share no state: everything comes in as arguments, including the
 * callbacks that ask about the outside world.
 */
#include "Services/Cleaning/CleaningRules.h"

#include <algorithm>
#include <unordered_set>

#include "Services/Deletion/FileDeleter.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "Platform/AsciiCase.h"
#include "Utilities/CacheHeadline.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::CleaningRules {

namespace {

// The sort is stable, so candidates of equal size keep the order in which they were collected.
void sortLargestFirst(std::vector<DeletionCandidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DeletionCandidate& a, const DeletionCandidate& b) { return a.sizeBytes > b.sizeBytes; });
}

// Reads the first location without a test, so a caller must rule out an item with no locations
// first; both callers do.
std::string cacheTitle(const CacheItem& item) {
    const auto& first = item.locations().front();
    return CacheHeadline::localized(item.appName, first.path.filename().string(), first.folderName);
}

// The git status is the caller's choice: cacheCandidates passes the item's own, the safe cleanup
// passes clean. The title is passed in so that it is worked out once per item and not once per
// folder.
DeletionCandidate cacheLocationCandidate(const CacheItem& item, const std::string& title, const CacheLocation& location,
                                         const ReinstallEvaluator& evaluator, GitWorktreeStatus gitStatus) {
    return {title,
            location.path,
            location.sizeBytes,
            item.safetyInfo,
            item.safetyInfo.reinstallCommand,
            cacheLocationLabel(location),
            cacheReinstallStatus(location.path, evaluator),
            gitStatus,
            std::nullopt};
}

// An artefact is selected by its path as plain text, not standardized, so artifactIDs must hold
// the same spelling as the artefact's path.
template <typename Each>
void forEachSelectedArtifact(const SelectionSources& sources, Each each) {
    for (const auto& group : sources.projectGroups)
        for (const auto& artifact : group.artifacts)
            if (sources.artifactIDs.contains(artifact.path.string())) each(artifact);
}

}  // namespace

// The label is whatever lies below the item's folder in Application Support, or the folder name
// when the path does not lead through it. With the folder "Acme", "/Users/a/Library/Application
// Support/Acme/Cache/Data" gives "Cache/Data", and "/Users/a/Library/Caches/Acme" gives "Acme".
std::string cacheLocationLabel(const CacheLocation& location) {
    // A standardized path is searched as text: splitting it into components
    // cost more than the rest of a candidate.
    const std::string& text = location.path.native();
    const std::string& folder = location.folderName;
    // The text search is right only under these conditions. A folder name with a slash would match
    // across several components, which the component loop below never does, and a path not in
    // standard form can spell the same folders in a way the needle misses.
    if (!folder.empty() && folder.find('/') == std::string::npos && isStandardizedAbsolutePath(text)) {
        const std::string needle = "/Library/Application Support/" + folder;
        // A hit may be just the start of a longer name: for the folder "Acme", the path
        // ".../Application Support/Acme Beta/Cache" matches but is followed by a space. The search
        // then goes on one character further, and ends with the folder name if no whole component
        // is found.
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            const auto end = at + needle.size();
            // The path is the folder itself, so nothing is left below it to show.
            if (end == text.size()) break;
            if (text[end] == '/') return text.substr(end + 1);
        }
        return folder;
    }
    // The slower way for the remaining paths applies the same rule to whole components.
    std::vector<std::string> components;
    for (const auto& component : location.path) components.push_back(component.string());
    if (components.size() < 3) return location.folderName;
    // Written as k + 2 < size, not k < size - 2, because the size is unsigned and a subtraction
    // could wrap round.
    for (std::size_t k = 0; k + 2 < components.size(); ++k) {
        if (components[k] != "Library" || components[k + 1] != "Application Support" ||
            components[k + 2] != location.folderName)
            continue;
        if (k + 3 == components.size()) break;
        std::string label;
        for (std::size_t i = k + 3; i < components.size(); ++i) label += (label.empty() ? "" : "/") + components[i];
        return label;
    }
    return location.folderName;
}

// The last component is cut from the text without building a path object. A DerivedData folder, in
// whatever case, is answered before the evaluator is asked, and without an evaluator every path is
// notApplicable.
ReinstallSafetyStatus cacheReinstallStatus(const std::filesystem::path& path, const ReinstallEvaluator& evaluator) {
    std::string_view name = path.native();
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (equalIgnoringCase(name, "deriveddata")) return ReinstallSafetyStatus::notApplicable;
    return evaluator ? evaluator(path) : ReinstallSafetyStatus::notApplicable;
}

std::vector<DeletionCandidate> cacheCandidates(const CacheItem& item, const ReinstallEvaluator& evaluator) {
    std::vector<DeletionCandidate> candidates;
    // Must come before cacheTitle, which reads the first location.
    if (item.locations().empty()) return candidates;
    const auto title = cacheTitle(item);
    for (const auto& location : item.locations())
        candidates.push_back(cacheLocationCandidate(item, title, location, evaluator, item.gitStatus));
    return candidates;
}

// Gives the part of the path below the SDK's system image folder, so that images whose last folder
// has the same name can be told apart. With the home "/Users/a",
// ".../system-images/android-34/google_apis/arm64-v8a" becomes "android-34/google_apis/arm64-v8a".
// The root ends in a slash, which keeps out a neighbour such as "system-images-old"; the root
// itself has no subtitle.
std::optional<std::string> androidSystemImageSubtitle(const std::filesystem::path& url, const std::string& home) {
    const std::string root = home + "/Library/Android/sdk/system-images/";
    const auto path = standardizedPath(url);
    if (!path.starts_with(root) || path.size() == root.size()) return std::nullopt;
    return path.substr(root.size());
}

DeletionCandidate devToolCandidate(const DevTool& tool, const std::filesystem::path& url, GitWorktreeStatus gitStatus,
                                   const std::string& home) {
    const auto key = standardizedPath(url);
    // The size recorded for the path comes first. The tool's total stands in only when the tool
    // has a single path; with two paths and no record, each shows 0, since giving both a total of
    // 5 GB would count 10 GB.
    int64_t size = 0;
    if (auto found = tool.pathSizeBytesByPath.find(key); found != tool.pathSizeBytesByPath.end())
        size = found->second;
    else if (tool.paths.size() == 1)
        size = tool.sizeBytes;
    auto subtitle = androidSystemImageSubtitle(url, home);
    if (!subtitle) subtitle = url.filename().string();
    return {
        tool.safetyInfo.headline, url,       size,        tool.safetyInfo, tool.safetyInfo.reinstallCommand, subtitle,
        tool.reinstallSafety,     gitStatus, std::nullopt};
}

// A device whose size is not known counts as 0 bytes. There is no reinstall command or lockfile
// question for a simulator, and the clean status keeps it from setting off the uncommitted git
// question.
DeletionCandidate simulatorCandidate(const SimulatorDevice& device) {
    return {device.safetyInfo.headline,
            standardizedPath(device.folderURL),
            device.sizeOnDisk.value_or(0),
            device.safetyInfo,
            std::nullopt,
            std::nullopt,
            ReinstallSafetyStatus::notApplicable,
            GitWorktreeStatus::clean,
            std::nullopt};
}

// Of the candidates built here, only a runtime carries a handle, with its identifier and build, in
// addition to its path.
DeletionCandidate runtimeCandidate(const SimulatorRuntime& runtime) {
    return {runtime.safetyInfo.headline,
            standardizedPath(runtime.locationURL),
            runtime.sizeBytes,
            runtime.safetyInfo,
            std::nullopt,
            localized("Build ") + runtime.build,
            ReinstallSafetyStatus::notApplicable,
            GitWorktreeStatus::clean,
            SimulatorRuntimeHandle{runtime.id, runtime.build}};
}

DeletionCandidate artifactCandidate(const ProjectCacheArtifact& artifact) {
    return {artifact.safetyInfo.headline,
            artifact.path,
            artifact.sizeBytes,
            artifact.safetyInfo,
            artifact.safetyInfo.reinstallCommand,
            artifact.projectRoot.filename().string(),
            artifact.reinstallSafety,
            artifact.gitStatus,
            std::nullopt};
}

namespace {

// The safe cleanup's own list is built for the purpose: its candidates move
// into the result instead of being copied, and a path already in standard
// form is its own key.
std::vector<DeletionCandidate> firstPerStandardizedPathLargestFirst(std::vector<DeletionCandidate>&& candidates) {
    // Positions are filtered and sorted instead of the candidates, so that a candidate is moved
    // just once, at the end.
    std::vector<std::size_t> keptIndexes;
    keptIndexes.reserve(candidates.size());
    {
        std::vector<std::string> ownedKeys;  // only paths that were not standardized
        // The set holds views into the candidates' own paths and into ownedKeys. It lives in this
        // inner block so that it is gone before the candidates are moved from.
        std::unordered_set<std::string_view> seen;
        seen.reserve(candidates.size());
        // Needed for correctness, not only speed: if ownedKeys grew, its strings would move, and a
        // short string keeps its characters inside itself, so views already in the set would
        // dangle. One slot per candidate is the most it can use.
        ownedKeys.reserve(candidates.size());
        for (std::size_t index = 0; index < candidates.size(); ++index) {
            const std::string& text = candidates[index].path.native();
            std::string_view key = text;
            if (!isStandardizedAbsolutePath(text)) key = ownedKeys.emplace_back(standardizedPath(text));
            if (seen.insert(key).second) keptIndexes.push_back(index);
        }
    }
    std::stable_sort(keptIndexes.begin(), keptIndexes.end(),
                     [&](std::size_t a, std::size_t b) { return candidates[a].sizeBytes > candidates[b].sizeBytes; });
    std::vector<DeletionCandidate> kept;
    kept.reserve(keptIndexes.size());
    for (const auto index : keptIndexes) kept.push_back(std::move(candidates[index]));
    return kept;
}

}  // namespace

// Repeats are dropped before sorting, so the first candidate for a path wins even if a later one
// is larger: A with 10 bytes, B with 30 and A with 50 give B with 30, then A with 10. Without
// compareStandardized, "/a/b" and "/a/./b" count as two paths.
std::vector<DeletionCandidate> firstPerPathLargestFirst(const std::vector<DeletionCandidate>& candidates,
                                                        bool compareStandardized) {
    std::unordered_set<std::string> seen;
    std::vector<DeletionCandidate> kept;
    kept.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        const auto key = compareStandardized ? standardizedPath(candidate.path) : candidate.path.string();
        if (seen.insert(key).second) kept.push_back(candidate);
    }
    sortLargestFirst(kept);
    return kept;
}

// The order of collection decides which candidate stands for a path found by several sources:
// caches, then developer tools, simulators, runtimes and project artefacts. A folder selected both
// as a cache and as an artefact therefore keeps the cache's title and safety details.
std::vector<DeletionCandidate> selectionCandidates(const SelectionSources& sources) {
    std::vector<DeletionCandidate> all;
    for (const auto& item : sources.cacheItems)
        if (sources.cacheIDs.contains(item.id())) {
            auto own = cacheCandidates(item, sources.reinstallEvaluator);
            all.insert(all.end(), own.begin(), own.end());
        }
    for (const auto& tool : sources.devTools) {
        if (!tool.isDetected || !sources.devToolIDs.contains(tool.id)) continue;
        for (const auto& url : tool.paths) {
            // A path with no entry is unknown, not clean, so the candidate does not claim a check
            // that has no result. The map is looked up by standardized path.
            auto status = sources.repoStatusByPath.find(standardizedPath(url));
            all.push_back(devToolCandidate(
                tool, url, status == sources.repoStatusByPath.end() ? GitWorktreeStatus::unknown : status->second,
                sources.home));
        }
    }
    for (const auto& device : sources.simulatorDevices)
        if (sources.simulatorIDs.contains(device.id)) all.push_back(simulatorCandidate(device));
    for (const auto& runtime : sources.simulatorRuntimes)
        if (sources.runtimeIDs.contains(runtime.id)) all.push_back(runtimeCandidate(runtime));
    forEachSelectedArtifact(sources,
                            [&](const ProjectCacheArtifact& artifact) { all.push_back(artifactCandidate(artifact)); });
    return firstPerPathLargestFirst(all, false);
}

// Adds up the findings' own sizes without building candidates, and counts findings, not folders: a
// selected cache with three folders adds 1 here but gives three candidates in selectionCandidates.
SelectionTotals selectionTotals(const SelectionSources& sources) {
    SelectionTotals totals;
    const auto add = [&](int64_t bytes) {
        ++totals.count;
        totals.bytes += bytes;
    };
    for (const auto& item : sources.cacheItems)
        if (sources.cacheIDs.contains(item.id())) add(item.sizeBytes());
    for (const auto& tool : sources.devTools)
        if (sources.devToolIDs.contains(tool.id)) add(tool.sizeBytes);
    for (const auto& device : sources.simulatorDevices)
        if (sources.simulatorIDs.contains(device.id)) add(device.sizeOnDisk.value_or(0));
    for (const auto& runtime : sources.simulatorRuntimes)
        if (sources.runtimeIDs.contains(runtime.id)) add(runtime.sizeBytes);
    forEachSelectedArtifact(sources, [&](const ProjectCacheArtifact& artifact) { add(artifact.sizeBytes); });
    return totals;
}

// Artefacts are collected first, then developer tools, then caches, and the final step keeps the
// first candidate for each standardized path. Reordering these blocks would change which finding
// represents a shared folder.
std::vector<DeletionCandidate> safeCleanupCandidates(const SafeCleanupSources& sources) {
    std::vector<DeletionCandidate> all;
    // An upper limit, counted before any test, so that the list does not have to grow while it is
    // filled.
    std::size_t most = 0;
    if (sources.includingProjects)
        for (const auto& group : sources.projectGroups) most += group.artifacts.size();
    for (const auto& tool : sources.devTools) most += tool.paths.size();
    for (const auto& item : sources.cacheItems) most += item.locations().size();
    all.reserve(most);
    if (sources.includingProjects)
        for (const auto& group : sources.projectGroups)
            for (const auto& artifact : group.artifacts) {
                if (!sources.artifactCounts(artifact) || !sources.isReachable(artifact.path)) continue;
                auto candidate = artifactCandidate(artifact);
                // Replaces the status the artefact carries. As caches are also added as clean,
                // only a developer tool's path can set off needsUncommittedGitFriction in this
                // list.
                candidate.gitStatus = GitWorktreeStatus::clean;
                all.push_back(std::move(candidate));
            }
    for (const auto& tool : sources.devTools) {
        if (!sources.toolCounts(tool)) continue;
        for (const auto& url : tool.paths) {
            if (!sources.isReachable(url)) continue;
            auto status = sources.repoStatusByPath.find(standardizedPath(url));
            all.push_back(devToolCandidate(
                tool, url, status == sources.repoStatusByPath.end() ? GitWorktreeStatus::unknown : status->second,
                sources.home));
        }
    }
    // Only a path below the install data's folder can be one of its entries.
    const auto installDataRoot = MacOSInstallLeftovers::root();
    // The closing slash limits the match to paths below the folder; the folder itself and
    // neighbours whose names merely begin alike do not match.
    const std::string installDataPrefix = installDataRoot.native() + "/";
    for (const auto& item : sources.cacheItems) {
        if (!sources.cacheCounts(item) || item.locations().empty()) continue;
        const auto title = cacheTitle(item);
        const auto& locations = item.locations();
        const auto& standardizedPaths = item.standardizedPaths();
        for (std::size_t index = 0; index < locations.size(); ++index) {
            const auto& location = locations[index];
            // The item keeps its folders' standardized paths, and a folder
            // found in standard form is asked about as it stands: building
            // a path object per folder cost more than the rest of the test.
            std::string own;
            // Worked out only when the item has no stored path at this position. The stored list
            // is matched to the locations by index, so both must keep the same order.
            if (index >= standardizedPaths.size()) own = standardizedPath(location.path);
            const std::string& standardized = index < standardizedPaths.size() ? standardizedPaths[index] : own;
            if (!sources.isReachable(location.path)) continue;
            const bool offered = location.path.native() == standardized
                                     ? sources.isOfferedForCleanup(location.path)
                                     : sources.isOfferedForCleanup(std::filesystem::path(standardized));
            // The plain prefix test runs first, so isEntryPath is asked only about paths below the
            // install data's folder. An entry there is left out even when it is offered for
            // cleanup.
            if (!offered || (standardized.starts_with(installDataPrefix) &&
                             MacOSInstallLeftovers::isEntryPath(standardized, installDataRoot)))
                continue;
            all.push_back(
                cacheLocationCandidate(item, title, location, sources.reinstallEvaluator, GitWorktreeStatus::clean));
        }
    }
    return firstPerStandardizedPathLargestFirst(std::move(all));
}

// Keeps the candidates whose status is recorded as clean; a missing status counts against a path
// just as a dirty one does. Keys in statuses and paths in keptTogether are compared as text with
// standardized paths, so they must be in that form. The order of the candidates is kept.
std::vector<DeletionCandidate> gitCleanCandidates(const std::vector<DeletionCandidate>& candidates,
                                                  const std::map<std::string, GitWorktreeStatus>& statuses,
                                                  const std::vector<std::vector<std::string>>& keptTogether) {
    const auto isClean = [&](const std::string& path) {
        auto found = statuses.find(path);
        return found != statuses.end() && found->second == GitWorktreeStatus::clean;
    };
    std::unordered_set<std::string> candidatePaths;
    for (const auto& candidate : candidates) candidatePaths.insert(standardizedPath(candidate.path));
    std::unordered_set<std::string> blocked;
    for (const auto& group : keptTogether) {
        // One candidate that is not clean holds back its whole group, while a member that is not a
        // candidate has no say. In a group of a, b and c, with a clean, b dirty and c not a
        // candidate, neither a nor b is kept.
        const bool isBlocked = std::any_of(group.begin(), group.end(), [&](const std::string& path) {
            return candidatePaths.contains(path) && !isClean(path);
        });
        if (isBlocked) blocked.insert(group.begin(), group.end());
    }
    std::vector<DeletionCandidate> kept;
    for (const auto& candidate : candidates) {
        const auto path = standardizedPath(candidate.path);
        if (isClean(path) && !blocked.contains(path)) kept.push_back(candidate);
    }
    return kept;
}

// Gives the same key as standardizedPath but skips that work when the text is already in standard
// form.
std::string standardizedKey(const std::filesystem::path& path) {
    return isStandardizedAbsolutePath(path.native()) ? path.native() : standardizedPath(path);
}

std::vector<std::string> uniqueStandardizedPaths(const std::vector<DeletionCandidate>& candidates) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> paths;
    for (const auto& candidate : candidates) {
        auto path = standardizedPath(candidate.path);
        // The set takes a copy, so the string is still whole when it is moved into the list.
        if (seen.insert(path).second) paths.push_back(std::move(path));
    }
    return paths;
}

// A path given twice appears once in urls and adds to totalBytes once, with its first size, while
// names and sizes take the values of its last candidate.
DeletionPlan deletionPlan(const std::vector<DeletionCandidate>& candidates) {
    DeletionPlan plan;
    for (const auto& candidate : candidates) {
        const auto path = standardizedPath(candidate.path);
        // Has to be read before the next line, which creates the entry and would make every path
        // look known.
        const bool isNew = !plan.names.contains(path);
        plan.names[path] = candidate.title;
        plan.sizes[path] = candidate.sizeBytes;
        if (!isNew) continue;
        plan.urls.emplace_back(path);
        plan.totalBytes += candidate.sizeBytes;
    }
    return plan;
}

// The path decides whether a candidate is removed directly, but the result holds candidate
// identifiers.
std::set<std::string> permanentlyDeletedIDs(const std::vector<DeletionCandidate>& candidates,
                                            const std::set<std::string>& runtimePaths) {
    std::set<std::string> ids;
    for (const auto& candidate : candidates)
        if (FileDeleter::removesDirectly(candidate.path, runtimePaths)) ids.insert(candidate.id());
    return ids;
}

// A row disappears when at least one of its paths was a target and every such target is removed;
// its other paths are ignored. For paths a, b and c with targets a and b, removing a alone gives
// false, and removing both gives true. A row without targets stays.
bool isVisuallyRemoved(const std::vector<std::string>& paths, const std::set<std::string>& targets,
                       const std::set<std::string>& removed) {
    if (targets.empty()) return false;
    bool anyTarget = false;
    for (const auto& path : paths) {
        if (!targets.contains(path)) continue;
        if (!removed.contains(path)) return false;
        anyTarget = true;
    }
    return anyTarget;
}

// One candidate with an unknown safety level is enough; an empty list needs no question.
bool needsSecondConfirmation(const std::vector<DeletionCandidate>& candidates) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [](const DeletionCandidate& c) { return c.safetyInfo.level == SafetyLevel::unknown; });
}

bool needsReinstallFriction(const std::vector<DeletionCandidate>& candidates) {
    return std::any_of(candidates.begin(), candidates.end(), [](const DeletionCandidate& c) {
        return c.reinstallSafety == ReinstallSafetyStatus::missingLockfile;
    });
}

// Only a dirty status asks for this; an unknown one does not.
bool needsUncommittedGitFriction(const std::vector<DeletionCandidate>& candidates) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [](const DeletionCandidate& c) { return c.gitStatus == GitWorktreeStatus::dirty; });
}

// The two parts are translated separately and joined with a space, so each must read as complete
// text by itself.
std::string highRiskMessage(bool removesSimulators) {
    auto text = localized(
        "Brisklet doesn't know what these folders are for. They go to the Trash, so you can put them back, but check "
        "that nothing depends on them before you clean.");
    if (removesSimulators) {
        text += ' ';
        text += localized(
            "iOS simulators and simulator runtimes in this cleanup are deleted permanently "
            "through simctl and can't be put back.");
    }
    return text;
}

// Two full texts instead of an added sentence, because the promise that everything can be put back
// has to go once simulators are among the deletions.
std::string uncommittedGitMessage(bool removesSimulators) {
    if (removesSimulators)
        return localized(
            "One of your projects has changes that have not been saved to git yet. Make sure your work is backed up "
            "before cleaning. Files and folders go to the Trash. iOS simulators and simulator runtimes in this "
            "cleanup are deleted permanently through simctl and can't be put back.");
    return localized(
        "One of your projects has changes that have not been saved to git yet. Make sure your work is backed up "
        "before cleaning. Files and folders go to the Trash, so you can put them back.");
}

// An amount below 1 or above largestCountedCleanup is not counted and gives no new total.
// Otherwise the total grows and stops at movedTotalCap.
std::optional<int64_t> movedTotalAfter(int64_t current, int64_t bytes) {
    if (bytes < 1 || bytes > largestCountedCleanup) return std::nullopt;
    // Compares by subtraction so that the sum is formed only when it fits under the cap. If the
    // cap were 100, adding 30 to 80 would find 80 above 70 and return 100.
    if (current > movedTotalCap - bytes) return movedTotalCap;
    return current + bytes;
}

// A row is cleared when this deletion took at least one of its parts and no part is left. With
// parts a and b and only a deleted, the row goes if b no longer exists and stays if b does. The
// disk is asked only about parts not in deletedPaths, which are matched by their text as it
// stands.
std::vector<LargeFile> clearedLargeFiles(const LargeFileRows& rows, const std::set<std::string>& deletedPaths,
                                         const PathTest& exists) {
    std::vector<LargeFile> cleared;
    for (const auto& row : rows) {
        const auto deleted = [&](const std::filesystem::path& part) { return deletedPaths.contains(part.string()); };
        // Also passes over a row with no parts, which the all_of test below would accept, and a
        // row whose files vanished for other reasons.
        if (std::none_of(row.componentPaths.begin(), row.componentPaths.end(), deleted)) continue;
        if (std::all_of(row.componentPaths.begin(), row.componentPaths.end(),
                        [&](const auto& part) { return deleted(part) || !exists(part); }))
            cleared.push_back(row);
    }
    return cleared;
}

// Every set that is acted on keeps one copy. The chosen keeper counts only if it is among the
// set's copies, then the suggested one is tried on the same terms; if neither is there, the set is
// refused and none of its copies becomes a target.
DuplicateTargets duplicateTargets(const std::vector<DuplicateCopySet>& sets,
                                  const std::map<std::string, std::string>& keeperByGroupID) {
    DuplicateTargets result;
    for (const auto& set : sets) {
        const auto isCopy = [&](const std::string& id) {
            return std::any_of(set.copies.begin(), set.copies.end(),
                               [&](const LargeFile& copy) { return copy.id == id; });
        };
        std::optional<std::string> keeper;
        if (auto chosen = keeperByGroupID.find(set.id); chosen != keeperByGroupID.end() && isCopy(chosen->second))
            keeper = chosen->second;
        else if (isCopy(set.suggestedKeeperID))
            keeper = set.suggestedKeeperID;
        if (!keeper) {
            result.refusedSetIDs.push_back(set.id);
            continue;
        }
        // The keeper starts empty and is filled in by the loop, which is bound to meet it because
        // isCopy has already found its identifier among these copies.
        DuplicateRemoval removal{set.id, {}, {}};
        for (const auto& copy : set.copies) {
            if (copy.id == *keeper) {
                removal.keeper = copy;
                continue;
            }
            result.targets.push_back(copy);
            removal.extras.push_back(copy);
        }
        result.removals.push_back(std::move(removal));
    }
    return result;
}

// Yields one set per removal, with copy paths in the order of the extras.
// recheckedDuplicateTargets pairs answers by these positions, so nothing may be left out or
// reordered here.
std::vector<DuplicateRecheckSet> duplicateRecheckSets(const std::vector<DuplicateRemoval>& removals) {
    std::vector<DuplicateRecheckSet> sets;
    sets.reserve(removals.size());
    for (const auto& removal : removals) {
        DuplicateRecheckSet set{removal.setID, standardizedPath(removal.keeper.path), {}};
        for (const auto& extra : removal.extras) set.copyPaths.push_back(standardizedPath(extra.path));
        sets.push_back(std::move(set));
    }
    return sets;
}

// Each extra ends up either as a target or as skipped with a reason. With the keeper intact and
// copyHolds true, false, true, the first and third become targets and the second is skipped as
// duplicateCopyChanged.
RecheckedDuplicates recheckedDuplicateTargets(const std::vector<DuplicateRemoval>& removals,
                                              const std::vector<DuplicateRecheck>& checks) {
    RecheckedDuplicates result;
    for (std::size_t index = 0; index < removals.size(); ++index) {
        const auto& removal = removals[index];
        // An answer that is missing, or that covers a different number of copies, cannot be
        // matched to the extras, so the whole removal is skipped for safety.
        const bool answered = index < checks.size() && checks[index].copyHolds.size() == removal.extras.size();
        const DuplicateRecheck check = answered ? checks[index] : DuplicateRecheck{};
        for (std::size_t copy = 0; copy < removal.extras.size(); ++copy) {
            const auto& extra = removal.extras[copy];
            // With the keeper intact, a copy that still holds the content is
            // extra whatever became of its neighbours.
            if (answered && check.keeperHolds && check.copyHolds[copy]) {
                result.targets.push_back(extra);
                continue;
            }
            // The order matters: without an answer the other fields mean nothing, and a keeper
            // that is gone has to be named as such before the test for a changed one. The copy is
            // blamed only when the keeper holds.
            const char* reason = !answered             ? SkippedDeletionItem::skippedForSafety
                                 : !check.keeperExists ? duplicateKeeperGone
                                 : !check.keeperHolds  ? duplicateKeeperChanged
                                                       : duplicateCopyChanged;
            result.skipped.push_back(SkippedDeletionItem::make(extra.path.string(), extra.displayName(), reason, true,
                                                               DeletionRoute::userSelected(false, false)));
        }
    }
    return result;
}

}  // namespace vantorel::CleaningRules
