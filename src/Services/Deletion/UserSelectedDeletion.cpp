/*
 * Moves the items a user picked to the trash one by one, then offers some of the failures to a
 * privileged helper. Each item passes an eligibility rule and the user's exclusions before it is
 * measured and trashed, and ends in the run's deleted, skipped or failed list. The fallback works
 * on that failed list, so it runs after the loop and before the run is finished. It first relabels
 * bundles that can't be moved this way, then sends what is left and folds the answer back into the
 * run.
 */
#include <sys/stat.h>

#include "Platform/PlatformRoots.h"
#include "Services/Deletion/DeletionRun.h"
#include "Services/Deletion/FileDeleter.h"
#include "Services/Deletion/Report/FileProtection.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;

DeletionReport FileDeleter::deleteUserSelectedFiles(const std::vector<fs::path>& urls, const NameMap& pathToDisplayName,
                                                    const SizeMap& pathToExpectedSizeBytes, const PathSet& aiModelPaths,
                                                    const PathSet& privilegedEligiblePaths,
                                                    const PathSet& privilegedBundlePaths,
                                                    const DeletionProgressHandler& onProgress,
                                                    const PathSet& uninstallPaths) const {
    const auto& c = collaborators_;
    Run run(c.fullDiskAccessGranted);
    // Read before the first move; a later reading would already include space changed by this run.
    run.capacityBefore = VolumeCapacityReader::read(c.home);
    const auto commandLineEligible = c.eligibility.commandLinePaths(c.home);

    // Kept apart from `handle` because the catch below needs the route too. The path sets are
    // searched by standardized path, so callers must fill them with paths in that form.
    const auto routeOf = [&](const fs::path& url) {
        const std::string key = standardizedPath(url);
        return DeletionRoute::userSelected(aiModelPaths.count(key) > 0, privilegedEligiblePaths.count(key) > 0,
                                           uninstallPaths.count(key) > 0);
    };
    const auto handle = [&](const fs::path& url) {
        const std::string lookupPath = standardizedPath(url);
        const fs::path checked(lookupPath);
        const auto name = lookup(pathToDisplayName, lookupPath);
        const auto route = routeOf(url);

        // AI-model and uninstall items answer to their own rule only, and
        // other items never to the uninstall guard, so a looser rule of one
        // feature cannot let another's refused item through.
        const bool eligible = route.isAIModel     ? c.eligibility.aiModel(checked, c.home)
                              : route.isUninstall ? c.eligibility.uninstall(checked, c.home)
                                                  : c.eligibility.largeFile(checked, c.home) ||
                                                        c.eligibility.aiModel(checked, c.home) ||
                                                        commandLineEligible.count(lookupPath) > 0;
        // Eligibility is settled before exclusions, so an item that fails both is reported as
        // skipped for safety.
        if (!eligible) {
            run.skippedItems.push_back(
                SkippedDeletionItem::make(url.string(), name, SkippedDeletionItem::skippedForSafety, true, route));
            return;
        }

        // An item the user picked may still hold a path they excluded; it is
        // then left whole rather than taken apart.
        if (exclusionReach(currentExclusions(), lookupPath) != ExclusionReach::none) {
            run.skippedItems.push_back(
                SkippedDeletionItem::make(url.string(), name, SkippedDeletionItem::excludedByUser, false, route));
            return;
        }

        // Skipped items have returned by now and so cause no progress event. An item whose move
        // fails gets a start from here but no matching finish.
        if (onProgress)
            onProgress(DeletionProgressEvent::itemStarted(name.value_or(fallbackDisplayName(url.string()))));

        // A folder is measured right before it goes: what it holds now is
        // what moves, whatever a scan found in it. A file keeps the size the
        // caller knew, else its own.
        struct stat info {};
        // lstat doesn't follow a final link, so a link to a folder is sized as a single file and
        // its target isn't measured. If lstat fails, the item is treated as a file as well.
        const bool isFolder = ::lstat(checked.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        const std::int64_t size =
            isFolder ? sizeAtTheMove(pathToExpectedSizeBytes, lookupPath)
                     : knownSize(pathToExpectedSizeBytes, lookupPath).value_or(FolderSizing::singleFileSize(checked));

        // `trash` returns an error or nothing, and nothing means success. The size had to be taken
        // earlier, since after a move the path no longer leads to the item.
        if (const auto error = c.trash(checked)) {
            recordDeletionFailure(run, url.string(), *error, name, size, route);
        } else {
            run.bytesMovedToTrash = ByteCount::sum(run.bytesMovedToTrash, size);
            run.deletedItems.push_back(DeletedItem::make(url.string(), size, name, true));
            if (onProgress) onProgress(DeletionProgressEvent::itemFinished(size));
        }
    };
    for (const auto& url : urls) {
        // A collaborator that throws costs its item, never the run.
        try {
            handle(url);
        } catch (const std::exception& error) {
            run.recordUnexpectedFailure(url, pathToDisplayName, pathToExpectedSizeBytes, routeOf(url), error);
        }
    }

    if (!privilegedEligiblePaths.empty())
        applyPrivilegedFallback(run, privilegedEligiblePaths, privilegedBundlePaths, pathToDisplayName, onProgress);

    return run.finish(c.home);
}

// All four tests must hold: the caller listed the path, it ends in .app, it contains an
// Info.plist, and it lies under an application root. The set lookup comes first, so unlisted paths
// cost no disk access here.
bool FileDeleter::isChosenBundle(const std::string& path, const PathSet& privilegedBundlePaths) const {
    const auto& apps = collaborators_.appLocations;
    const std::string standardized = standardizedPath(path);
    if (!privilegedBundlePaths.count(standardized)) return false;
    if (fs::path(standardized).extension() != ".app") return false;
    // With an error code, exists reports an unreadable folder as false instead of throwing.
    std::error_code error;
    if (!fs::exists(fs::path(standardized) / "Contents/Info.plist", error)) return false;
    return apps.folderDepth(standardized, apps.applicationRoots(collaborators_.home), collaborators_.home).has_value();
}

// Everything must be on the home volume. For ordinary items that is enough, while a chosen bundle
// must also lie within reach of one of the two Applications folders listed below.
bool FileDeleter::helperCanReach(const std::string& path, const PathSet& privilegedBundlePaths) const {
    const auto& apps = collaborators_.appLocations;
    const std::string standardized = standardizedPath(path);
    if (!apps.isOnHomeVolume(standardized, collaborators_.home)) return false;
    if (!isChosenBundle(path, privilegedBundlePaths)) return true;
    const std::vector<std::string> helperRoots = {standardizedPath(PlatformRoots::current().applications),
                                                  standardizedPath(collaborators_.home / "Applications")};
    return apps.bundleReachDepth(standardized, helperRoots).has_value();
}

// The order of the passes matters. A chosen bundle refused with needsFullDiskAccess whose folder
// is immutable becomes systemProtected in the first pass; neither later pass accepts that reason,
// so it is neither marked for Finder nor sent to the helper.
void FileDeleter::applyPrivilegedFallback(Accumulators& run, const PathSet& privilegedEligiblePaths,
                                          const PathSet& privilegedBundlePaths, const NameMap& pathToDisplayName,
                                          const DeletionProgressHandler& onProgress) const {
    using Reason = CleanFailureReason;
    // Bundles that file flags or system integrity protect: nobody moves them.
    for (auto& item : run.failedItems) {
        if (item.reason == Reason::needsFullDiskAccess && isChosenBundle(item.path, privilegedBundlePaths) &&
            FileProtection::blocksRemoval(item.path))
            item = item.replacingReason(Reason::systemProtected);
    }
    // Bundles the helper cannot reach: the user can still drag them away.
    for (auto& item : run.failedItems) {
        // These are the reasons moving by hand may get past; others, such as systemProtected, keep
        // their label.
        const bool relabel = item.reason == Reason::needsFullDiskAccess || item.reason == Reason::needsAdministrator ||
                             item.reason == Reason::permissionDenied || item.reason == Reason::unknown;
        if (relabel && isChosenBundle(item.path, privilegedBundlePaths) &&
            !helperCanReach(item.path, privilegedBundlePaths))
            item = item.replacingReason(Reason::moveInFinder);
    }

    std::vector<fs::path> candidates;
    std::set<std::string> candidateIDs;
    for (const auto& item : run.failedItems) {
        // Only paths the caller marked as eligible go further, whatever their reason for failing.
        if (!privilegedEligiblePaths.count(standardizedPath(item.path))) continue;
        // An item that has vanished since its failure leaves the helper nothing to move.
        if (!stillOnDisk(item.path) || !helperCanReach(item.path, privilegedBundlePaths)) continue;
        // A refused permission is what the root helper exists for.
        const bool sendable =
            item.reason == Reason::unknown || item.reason == Reason::permissionDenied ||
            (item.reason == Reason::needsFullDiskAccess && isChosenBundle(item.path, privilegedBundlePaths));
        // An eligible plain file refused with permissionDenied is sent, but with
        // needsFullDiskAccess it stays a failure, because only chosen bundles are sent for that
        // reason.
        if (!sendable) continue;
        candidates.emplace_back(item.path);
        // The paths tell the helper what to move; the ids tell the folding step which failures
        // were sent.
        candidateIDs.insert(item.id);
    }
    // With nothing to send, the privileged mover isn't asked at all.
    if (candidates.empty()) return;

    const auto answer = askPrivilegedMover(collaborators_.privilegedMover, candidates);
    foldPrivilegedResult(answer, candidateIDs, run, pathToDisplayName, onProgress);
}

}  // namespace vantorel
