/*
 * Retries removals that failed before, as coroutines on the store that hand disk work to
 * CleaningFlow::offMainThread and take up the result afterwards. One retry deletes a batch of
 * leftovers, another finishes a held uninstall by dealing with the bundle first and then with the
 * files around it, and a third asks whether an installed app claims a given path. Both retries
 * turn the deletion report back into failure rows on the session, matching items by standardized
 * path. They return the bytes moved, or nullopt when there are none to count. Since the store can
 * be destroyed while a coroutine waits, its members are touched again only after the QPointer has
 * been checked.
 */
#include <QPointer>

#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Apps/OrphanLeftoverScanPolicy.h"
#include "Services/Deletion/State/DeletionSession.h"
#include "Services/Store/CleaningFlowSupport.h"
#include "Services/Store/KestroStore.h"
#include "Services/Store/UninstallRunTexts.h"
#include "Utilities/ByteCount.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

// Failures of uninstalls tried again: installer leftovers through the
// privileged helper, held uninstalls completed bundle first, and the check
// that keeps a failed leftover an app on the Mac claims again.
namespace vantorel {

namespace fs = std::filesystem;

// Deletes the items in one batch, then walks the report to resolve rows that went and to re-label
// rows that failed for a new reason. The parameters are taken by value because the coroutine frame
// must own them across the wait. The nullopt result covers an empty list, no session, a helper
// that is off, a lost store, no report and zero bytes moved.
QCoro::Task<std::optional<qint64>> KestroStore::retryInstallLeftoverFailures(std::vector<CleanFailureItem> items,
                                                                             SessionHandle session) {
    if (items.empty() || !session) co_return std::nullopt;
    if (!helperIsEnabled_ || !helperIsEnabled_()) {
        // Turning the helper on is all this retry does; the next one moves.
        if (enableHelper_) enableHelper_();
        co_return std::nullopt;
    }

    // The three maps share the standardized path as key, so a path in the report finds its row
    // even if it is spelled differently there. Two items with the same key share one entry, and
    // the later one wins.
    FileDeleter::NameMap names;
    FileDeleter::SizeMap sizes;
    std::map<std::string, CleanFailureItem> byKey;
    std::vector<fs::path> urls;
    for (const auto& item : items) {
        const auto key = standardizedPath(item.path);
        names[key] = item.displayName;
        sizes[key] = item.sizeBytes;
        byKey[key] = item;
        urls.emplace_back(item.path);
    }
    // The worker lambda captures copies and the deleter, not the store, so the deletion can run on
    // even if the store goes away. This pointer tells the coroutine afterwards whether it may
    // still use its members.
    QPointer<KestroStore> alive(this);
    auto deleter = cleaningDeleter();
    auto deleting = CleaningFlow::offMainThread(
        [deleter, urls, names, sizes] { return deleter->deleteItems(urls, names, sizes, {}, {}); });
    const auto report = co_await std::move(deleting);
    if (!alive || !report) co_return std::nullopt;

    qint64 moved = 0;
    for (const auto& deleted : report->deletedItems) {
        const auto found = byKey.find(standardizedPath(deleted.path));
        if (found == byKey.end()) continue;
        resolveRetriedFailure(found->second, deleted.sizeBytes, deleted.movedToTrash, {}, *session);
        moved = ByteCount::sum(moved, deleted.sizeBytes);
    }
    // Skipped items are written after failed ones, so a path found in both lists ends up as
    // safetySkipped.
    std::map<std::string, CleanFailureReason> reasons;
    for (const auto& failed : report->failedItems) reasons[standardizedPath(failed.path)] = failed.reason;
    for (const auto& skipped : report->skippedItems)
        reasons[standardizedPath(skipped.path)] = CleanFailureReason::safetySkipped;
    for (const auto& [key, reason] : reasons) {
        const auto found = byKey.find(key);
        // A row whose reason has not changed stays as it is, id included. Otherwise a copy with a
        // fresh id takes its place: a row that was needsAdministrator and is now skipped becomes a
        // safetySkipped row with the same name and size.
        if (found == byKey.end() || found->second.reason == reason) continue;
        auto replacement = found->second;
        replacement.id = makeUuidString();
        replacement.reason = reason;
        replacement.route = DeletionRoute::cache();
        session->replaceFailure(found->second.id, {replacement});
    }
    if (!report->ownershipWarningPaths.empty()) session->noteTrashOwnershipWarning();
    if (moved > 0) co_return moved;
    co_return std::nullopt;
}

// Answers from the present state of the disk, not from an earlier scan. The cheap test on the
// bundle identifier comes first and can end the call with true; otherwise the installed apps are
// listed and matched against the path. A path with no leftover category, or a store that is gone,
// gives false.
QCoro::Task<bool> KestroStore::leftoverIsClaimedNow(fs::path url) {
    const auto home = appScanner_->places().home;
    const auto category = AppUninstallScanPolicy::leftoverCategory(url, home);
    if (!category) co_return false;
    QPointer<KestroStore> alive(this);
    if (const auto identifier = bundleIDNaming(url, *category)) {
        auto presence =
            CleaningFlow::offMainThread([identifier] { return OrphanLeftoverScanPolicy::isOwnerPresent(*identifier); });
        const auto present = co_await std::move(presence);
        if (!alive) co_return false;
        // A check that brought back no result counts as "not present" here and leads on to the
        // full listing, so it does not settle the answer alone.
        if (present.value_or(false)) co_return true;
    }

    auto stream = appScanner_->installedAppsStream();
    InstalledApps installed;
    while (true) {
        NextEvents<InstalledApp> next(stream);
        auto found = co_await next;
        if (!alive) co_return false;
        // An empty batch marks the end of the stream, which is why the loop needs no other stop
        // condition.
        if (found.empty()) break;
        installed.insert(installed.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }

    // AppGroupClaims::gather works on uninstall items, so the bare path is wrapped in one. Only
    // the path, category and headline come from the leftover; the safety level and match reason
    // are fixed values.
    UninstallItem probe;
    probe.path = url;
    probe.category = *category;
    probe.safetyInfo.level = SafetyLevel::medium;
    probe.safetyInfo.headline = url.filename().string();
    probe.matchReason = MatchReason::bundleID;
    auto gathering = CleaningFlow::offMainThread([installed, probe, handoff = appScanner_->places().handoffRoot] {
        return AppGroupClaims::gather(installed, {probe}, handoff);
    });
    const auto claims = (co_await std::move(gathering)).value_or(AppGroupClaims{});
    if (!alive) co_return false;
    // The category is worked out again from the current home, since the waits above let time pass.
    // If the path no longer has one, no app is taken to claim it.
    const auto again = AppUninstallScanPolicy::leftoverCategory(url, appScanner_->places().home);
    if (!again) co_return false;
    co_return AppUninstallScanPolicy::claimant(url, *again, "", installed, claims, AppDotFolderCatalog::shared())
        .has_value();
}

// Works in a fixed order: remove the bundle or establish that it is gone, drop the app from the
// stored lists, sort its leftovers into shared and deletable, delete those, then rewrite the
// failure row. Leftovers are not touched while the bundle is still there, so an app that stays
// installed keeps its files.
QCoro::Task<std::optional<qint64>> KestroStore::completeLockedUninstall(CleanFailureItem item, SessionHandle session) {
    if (!session) co_return std::nullopt;
    const auto path = standardizedPath(item.path);
    const auto entry =
        std::find_if(pendingLockedUninstalls_.begin(), pendingLockedUninstalls_.end(),
                     [&](const PendingLockedUninstall& pending) { return pending.bundlePath() == path; });
    if (entry == pendingLockedUninstalls_.end()) co_return std::nullopt;
    // A copy, not a reference: the list can change during the waits, and this entry is erased
    // further down while its app and items are still needed.
    const PendingLockedUninstall held = *entry;
    std::vector<UninstallItem> leftovers;
    for (const auto& heldItem : held.items)
        if (heldItem.category != UninstallCategory::bundle) leftovers.push_back(heldItem);
    QPointer<KestroStore> alive(this);
    auto deleter = cleaningDeleter();

    DeletionReport bundleReport;
    if (FileDeleter::stillOnDisk(path)) {
        const bool helperOn = helperIsEnabled_ && helperIsEnabled_();
        // The held entry and its failure row both stay, so the next retry finds them and can go on
        // once the helper is on.
        if (item.reason == CleanFailureReason::needsAdministrator && !helperOn) {
            if (enableHelper_) enableHelper_();
            co_return std::nullopt;
        }
        // The size recorded with the held bundle takes precedence over the one in the failure row.
        // With 0 in the row and 500 in the held item, 500 is passed on; the row's size is used
        // only if no bundle item is held.
        int64_t expected = item.sizeBytes;
        for (const auto& heldItem : held.items)
            if (heldItem.category == UninstallCategory::bundle) {
                expected = heldItem.sizeBytes;
                break;
            }
        // Noted before the deletion starts, so the record already exists while the bundle is being
        // moved.
        noteRemovalByKestro({held.app.bundleURL});
        auto deleting =
            CleaningFlow::offMainThread([deleter, bundle = held.app.bundleURL, path, expected, name = held.app.name] {
                return deleter->deleteUninstallItems({bundle}, {{path, name}}, {{path, expected}}, {path}, {path}, {});
            });
        const auto report = co_await std::move(deleting);
        if (!alive || !report) co_return std::nullopt;
        // Having a report does not mean success, so the bundle counts as removed only if its own
        // path is among the deleted items.
        const bool removed =
            std::any_of(report->deletedItems.begin(), report->deletedItems.end(),
                        [&](const DeletedItem& deleted) { return standardizedPath(deleted.path) == path; });
        if (!removed) {
            const auto reason = UninstallRunTexts::heldAppReason(path, &*report);
            // Only a changed reason replaces the row. The held entry is kept, which leaves the
            // uninstall open for another try.
            if (reason != item.reason) session->replaceFailure(item.id, {item.replacingReason(reason)});
            co_return std::nullopt;
        }
        bundleReport = *report;
    } else {
        // A bundle on a drive that is not attached only looks gone: its app
        // is still installed, so its files stay.
        if (bundleLiesOnAbsentDrive(path)) co_return std::nullopt;
        if (otherCopyExists_) {
            auto asking =
                CleaningFlow::offMainThread([check = otherCopyExists_, app = held.app] { return check(app); });
            const auto other = co_await std::move(asking);
            if (!alive) co_return std::nullopt;
            // No answer is treated like "yes, another copy exists": the leftovers may belong to
            // that copy, so they stay.
            if (other.value_or(true)) co_return std::nullopt;
        }
        // Nothing was deleted in this branch, so the report gets an id and a time but no deleted
        // items, and the code below can treat both branches alike.
        bundleReport.id = makeUuidString();
        bundleReport.timestamp = CleaningFlow::now();
        // Holds the standardized spelling and the one from the failure row, because the comparison
        // below is on exact strings.
        const std::set<std::string> forgotten{path, item.path};
        removeLastScanRows(GoneTest([&forgotten](const fs::path& url) { return forgotten.contains(url.string()); }));
        forgetInLastScanFile(forgotten);
    }

    // The removed app must leave the list before claims are gathered, or it would count as a user
    // of its own leftovers.
    auto apps = installedApps();
    std::erase_if(apps, [&](const InstalledApp& app) { return app.id() == path; });
    setInstalledApps(apps);
    std::erase_if(pendingLockedUninstalls_,
                  [&](const PendingLockedUninstall& pending) { return pending.bundlePath() == path; });

    auto gathering = CleaningFlow::offMainThread([apps, leftovers, handoff = appScanner_->places().handoffRoot] {
        return AppGroupClaims::gather(apps, leftovers, handoff);
    });
    const auto claims = (co_await std::move(gathering)).value_or(AppGroupClaims{});
    if (!alive) co_return std::nullopt;
    auto survivorsTask = survivorsWithProtectedApps(apps, {path});
    const auto survivors = co_await std::move(survivorsTask);
    if (!alive) co_return std::nullopt;

    std::vector<CleanFailureItem> kept;
    std::vector<UninstallItem> toDelete;
    // A leftover that a surviving app still uses is not deleted but becomes a failure row naming
    // that user. The rest go to the deleter.
    for (const auto& leftover : leftovers) {
        if (const auto user = appStillUsing(leftover, held.app, survivors, claims))
            kept.push_back(keptSharedFailure(leftover, *user));
        else
            toDelete.push_back(leftover);
    }
    std::optional<DeletionReport> leftoverReport;
    // Keys of the leftovers allowed to go through the helper. The set is read again below, so that
    // the new failure rows carry the same route.
    FileDeleter::PathSet privileged;
    if (!toDelete.empty()) {
        std::vector<fs::path> urls;
        FileDeleter::NameMap names;
        FileDeleter::SizeMap sizes;
        for (const auto& leftover : toDelete) {
            const auto key = leftover.id();
            names[key] = held.app.name + " " + vantorel::displayName(leftover.category, leftover.path);
            sizes[key] = leftover.sizeBytes;
            if (mayGoThroughHelper(leftover)) privileged.insert(key);
            urls.push_back(leftover.path);
        }
        auto deleting = CleaningFlow::offMainThread([deleter, urls, names, sizes, privileged] {
            return deleter->deleteUninstallItems(urls, names, sizes, privileged, {}, {});
        });
        leftoverReport = co_await std::move(deleting);
        if (!alive) co_return std::nullopt;
    }

    // With 300 bytes from the bundle and 200 from leftovers this is 500; with a bundle that was
    // already gone it is 200.
    const qint64 moved =
        ByteCount::sum(bundleReport.bytesMovedToTrash, leftoverReport ? leftoverReport->bytesMovedToTrash : 0);
    if (moved >= 1) {
        session->addRetriedMovedBytes(moved);
        incrementMovedToTrashTotal(moved);
    }
    if (!bundleReport.ownershipWarningPaths.empty() ||
        (leftoverReport && !leftoverReport->ownershipWarningPaths.empty()))
        session->noteTrashOwnershipWarning();
    // Joins both deletions into one report, so that the scan state and the cleanup record see a
    // single uninstall. Failed and skipped items come from the leftovers alone, as the bundle is
    // gone by this point.
    DeletionReport combined;
    combined.id = makeUuidString();
    combined.bytesMovedToTrash = moved;
    combined.deletedItems = bundleReport.deletedItems;
    if (leftoverReport) {
        combined.deletedItems.insert(combined.deletedItems.end(), leftoverReport->deletedItems.begin(),
                                     leftoverReport->deletedItems.end());
        combined.failedItems = leftoverReport->failedItems;
        combined.skippedItems = leftoverReport->skippedItems;
    }
    combined.timestamp = CleaningFlow::now();
    reflectDeletionReportInScanState(combined);
    if (const int count = combined.movedToTrashCount(); count >= 1) session->noteMovedToTrash(count);
    recordCleanup(combined, CleanupTrigger::manual, CleanupSource::uninstall, false);

    std::set<std::string> removed;
    std::map<std::string, CleanFailureReason> reasons;
    if (leftoverReport) {
        for (const auto& deleted : leftoverReport->deletedItems) removed.insert(standardizedPath(deleted.path));
        for (const auto& failed : leftoverReport->failedItems) reasons[standardizedPath(failed.path)] = failed.reason;
        for (const auto& skipped : leftoverReport->skippedItems)
            reasons[standardizedPath(skipped.path)] = CleanFailureReason::safetySkipped;
    }
    const bool helperOnNow = helperIsEnabled_ && helperIsEnabled_();
    std::vector<CleanFailureItem> replacements;
    for (const auto& leftover : toDelete) {
        const auto key = leftover.id();
        // Whatever was sent for deletion and is not reported as deleted gets a row. If the report
        // does not mention it, or there is no report, the reason stays unknown.
        if (removed.contains(key)) continue;
        auto reason = CleanFailureReason::unknown;
        if (const auto found = reasons.find(key); found != reasons.end()) {
            reason = found->second;
            // The helper was there and still could not move it.
            if (reason == CleanFailureReason::needsAdministrator && helperOnNow) reason = CleanFailureReason::unknown;
        }
        CleanFailureItem failure;
        failure.id = makeUuidString();
        failure.path = leftover.path.string();
        failure.displayName = held.app.name + " " + vantorel::displayName(leftover.category, leftover.path);
        failure.reason = reason;
        failure.sizeBytes = leftover.sizeBytes;
        failure.route = DeletionRoute::userSelected(false, privileged.contains(key), true);
        replacements.push_back(std::move(failure));
    }
    replacements.insert(replacements.end(), kept.begin(), kept.end());
    // One row can turn into several: of three leftovers, one deleted, one failed and one shared
    // leave two rows in place of the old one. With nothing left over the row is resolved, with 0
    // passed because the session was already given the moved bytes above.
    if (!replacements.empty())
        session->replaceFailure(item.id, replacements);
    else
        session->removeResolvedFailure(item.id, 0);
    // The result counts bytes only, so nullopt can also follow a finished uninstall, for example
    // when the bundle was already gone and no leftovers were held.
    if (moved > 0) co_return moved;
    co_return std::nullopt;
}

}  // namespace vantorel
