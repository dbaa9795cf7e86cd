/*
 * Runs a single item again through the deletion its route names and condenses the report into one
 * RetryOutcome. The item travels as a one-element list, with its name and size in maps keyed by
 * the standardized path, the key deleteUserSelectedFiles looks up. Exceptions from the deletion
 * are logged and become a failure, so they don't reach the caller.
 */
#include <exception>

#include "Platform/Log.h"
#include "Services/Deletion/FileDeleter.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

RetryOutcome FileDeleter::retryDeleteItem(const std::filesystem::path& url,
                                          const std::optional<std::string>& displayName, std::int64_t expectedSizeBytes,
                                          DeletionRoute route,
                                          const std::optional<std::string>& simulatorRuntimeID) const {
    const std::string standardized = standardizedPath(url);
    // A device folder may be gone while simctl still lists the device, and a
    // runtime has no folder of its own to look at.
    if (!simulatorRuntimeID && !coreSimulatorDeviceUDID(url) && !stillOnDisk(url)) return RetryOutcome::gone();

    const NameMap names{{standardized, displayName.value_or(fallbackDisplayName(url.string()))}};
    const SizeMap sizes{{standardized, expectedSizeBytes}};

    DeletionReport report;
    try {
        switch (route.kind) {
        case DeletionRoute::Kind::lockedUninstall:
            return RetryOutcome::failure(CleanFailureReason::needsAdministrator);
        case DeletionRoute::Kind::cache: {
            NameMap runtimes;
            if (simulatorRuntimeID) runtimes[standardized] = *simulatorRuntimeID;
            report = deleteItems({url}, names, sizes, runtimes);
            break;
        }
        case DeletionRoute::Kind::userSelected:
            // The route's flags turn into path sets holding this item or nothing. The two empty
            // arguments are the bundle paths and the progress handler; without bundle paths
            // isChosenBundle is false, so a needsFullDiskAccess failure isn't sent to the helper.
            report = deleteUserSelectedFiles({url}, names, sizes, route.isAIModel ? PathSet{standardized} : PathSet{},
                                             route.privilegedEligible ? PathSet{standardized} : PathSet{}, {}, {},
                                             route.isUninstall ? PathSet{standardized} : PathSet{});
            break;
        }
    } catch (const std::exception& error) {
        logf("deletion", "retry of {} failed \u2014 {}", url.string(), error.what());
        return RetryOutcome::failure(CleanFailureReason::unknown);
    }

    // One deleted item is enough for `removed`; failures beside it travel in the outcome.
    if (!report.deletedItems.empty()) {
        RetryOutcome outcome;
        outcome.kind = RetryOutcome::Kind::removed;
        outcome.bytes = report.bytesMovedToTrash + report.bytesRemovedDirectly;
        // Mixed results count as not trashed: two trashed out of three deleted gives false.
        outcome.movedToTrash = report.movedToTrashCount() == static_cast<int>(report.deletedItems.size());
        outcome.failedItems = report.failedItems;
        outcome.keptRuntimeDownloads = report.keptRuntimeDownloads;
        return outcome;
    }
    // A failure outranks a skip, and just the first failure's reason is passed on.
    if (!report.failedItems.empty()) return RetryOutcome::failure(report.failedItems.front().reason);
    if (!report.skippedItems.empty()) return RetryOutcome::failure(CleanFailureReason::safetySkipped);
    // Nothing deleted, failed or skipped means there was nothing left to remove.
    return RetryOutcome::gone();
}

}  // namespace vantorel
