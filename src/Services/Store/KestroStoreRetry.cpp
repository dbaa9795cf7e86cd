/*
 * Retries one failed item of a finished cleanup and writes the outcome into the session that holds
 * its failure row. The item passes the user's exclusions first, then takes one of several roads:
 * installer leftovers and locked uninstalls go to the uninstall retry object, the others reach the
 * cleaning deleter on a worker thread. On the deleter's road the result is the number of bytes
 * removed, and an empty result means nothing was removed by this try. A removal is then booked in
 * the session, the scan state and the history together.
 */
#include "Services/Store/KestroStore.h"

#include "Services/Deletion/State/DeletionSession.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "Services/Store/CleaningFlowSupport.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

// One failed item of a finished cleanup, tried again from the result screen.
namespace vantorel {

QCoro::Task<std::optional<qint64>> KestroStore::retryCleanFailure(CleanFailureItem item, SessionHandle session) {
    if (!session) co_return std::nullopt;
    const auto path = standardizedPath(item.path);
    // The store can be destroyed while this coroutine waits, so members are used after a wait only
    // once this pointer has been checked.
    QPointer<KestroStore> alive(this);

    // The user's exclusions come first on every road, the installer
    // leftovers' included: an excluded item is never removed.
    std::optional<SimulatorRuntimeHandle> runtime;
    // A runtime is excluded by id and build, so the path is first matched to its runtime;
    // otherwise only the path's own exclusion would be seen.
    for (const auto& candidate : simulatorRuntimes())
        if (standardizedPath(candidate.locationURL) == path) {
            runtime = SimulatorRuntimeHandle{candidate.id, candidate.build};
            break;
        }
    if (isExcludedByUser(item.path) || (runtime && isRuntimeExcluded(*runtime))) {
        if (item.reason != CleanFailureReason::safetySkipped)
            session->replaceFailure(item.id, {item.replacingReason(CleanFailureReason::safetySkipped)});
        co_return std::nullopt;
    }

    const bool helperOn = helperIsEnabled_ && helperIsEnabled_();
    if (MacOSInstallLeftovers::isEntryPath(path, MacOSInstallLeftovers::root())) {
        // Only the administrator action ("Set Up Secure Removal", shown for
        // `needsAdministrator`) may switch the privileged helper on; a plain
        // Retry while it is off leaves the failure as it is.
        if (!cleaning_.uninstallRetries || (!helperOn && item.reason != CleanFailureReason::needsAdministrator))
            co_return std::nullopt;
        auto retried = cleaning_.uninstallRetries->retryInstallLeftoverFailures({item}, session);
        co_return co_await std::move(retried);
    }

    switch (item.route.kind) {
    case DeletionRoute::Kind::lockedUninstall: {
        if (!cleaning_.uninstallRetries) co_return std::nullopt;
        auto completed = cleaning_.uninstallRetries->completeLockedUninstall(item, session);
        co_return co_await std::move(completed);
    }
    case DeletionRoute::Kind::userSelected:
        // The claim is asked for at retry time, not taken from the first cleanup. A claimed
        // leftover stays on disk and its row changes to keptForOtherApp.
        if (!item.route.isAIModel && cleaning_.uninstallRetries) {
            auto claim = cleaning_.uninstallRetries->leftoverIsClaimedNow(item.path);
            const bool claimed = co_await std::move(claim);
            if (!alive) co_return std::nullopt;
            if (claimed) {
                session->replaceFailure(item.id, {item.replacingReason(CleanFailureReason::keptForOtherApp)});
                co_return std::nullopt;
            }
        }
        // With the helper off, this try only asks for it to be enabled and deletes nothing. The
        // failure row stays, so the item can be retried.
        if (item.route.privilegedEligible && item.reason == CleanFailureReason::needsAdministrator && !helperOn) {
            if (enableHelper_) enableHelper_();
            co_return std::nullopt;
        }
        break;
    case DeletionRoute::Kind::cache:
        break;
    }

    const auto runtimeIDs = simulatorRuntimeIDsByPath();
    std::optional<std::string> runtimeID;
    if (auto found = runtimeIDs.find(path); found != runtimeIDs.end()) runtimeID = found->second;
    auto deleter = cleaningDeleter();
    // The lambda holds its own copies, so the worker doesn't read the store.
    auto run = CleaningFlow::offMainThread([deleter, item, runtimeID] {
        return deleter->retryDeleteItem(std::filesystem::path(item.path), item.displayName, item.sizeBytes, item.route,
                                        runtimeID);
    });
    const auto answer = co_await std::move(run);
    if (!alive) co_return std::nullopt;
    // A worker that gives no answer counts as a failure with the reason unknown.
    const auto outcome = answer.value_or(RetryOutcome::failure(CleanFailureReason::unknown));

    switch (outcome.kind) {
    case RetryOutcome::Kind::removed:
        resolveRetriedFailure(item, outcome.bytes, outcome.movedToTrash, outcome.failedItems, *session);
        for (const auto& kept : outcome.keptRuntimeDownloads) session->addNote(kept.note());
        co_return outcome.bytes;
    case RetryOutcome::Kind::alreadyGone:
        // This try freed nothing, so the failure is resolved with 0 bytes.
        session->removeResolvedFailure(item.id, 0);
        applyDiskChange(DiskChange{{path}, {}});
        co_return std::nullopt;
    case RetryOutcome::Kind::failed:
        if (outcome.reason != item.reason) session->replaceFailure(item.id, {item.replacingReason(outcome.reason)});
        co_return std::nullopt;
    }
    co_return std::nullopt;
}

// Books a try that removed something. If 500 bytes went to the trash and two items remain, the old
// row becomes two rows, 500 is added to the session's moved bytes, and the report carries 500 as
// moved to trash and 0 as removed directly.
void KestroStore::resolveRetriedFailure(const CleanFailureItem& item, qint64 bytes, bool movedToTrash,
                                        const std::vector<FailedDeletionItem>& remaining, DeletionSession& session) {
    if (!remaining.empty()) {
        std::vector<CleanFailureItem> still;
        for (const auto& failed : remaining) still.push_back(CleanFailureItem::fromFailed(failed));
        session.replaceFailure(item.id, still);
        if (bytes > 0) session.addRetriedMovedBytes(bytes);
    } else {
        session.removeResolvedFailure(item.id, bytes);
    }
    if (movedToTrash) {
        session.noteMovedToTrash(1);
        incrementMovedToTrashTotal(bytes);
    } else {
        session.noteRemovedPermanently(1);
    }

    DeletionReport report;
    report.id = makeUuidString();
    report.bytesMovedToTrash = movedToTrash ? bytes : 0;
    report.bytesRemovedDirectly = movedToTrash ? 0 : bytes;
    report.deletedItems = {DeletedItem::make(item.path, bytes, item.displayName, movedToTrash)};
    report.failedItems = remaining;
    report.timestamp = CleaningFlow::now();

    reflectDeletionReportInScanState(report);
    recordCleanup(report, CleanupTrigger::manual, CleanupSource::retry, false);
}

}  // namespace vantorel
