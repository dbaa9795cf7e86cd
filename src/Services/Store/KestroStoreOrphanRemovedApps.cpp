/*
 * Gathers a removed app's leftovers into a plan, checks a plan again before cleaning, and drops a
 * vanished app's paths from the stored lists. Making a plan only returns it; confirming expects
 * that plan, matched by id, to be the store's current one. Slow work runs on pool threads over
 * copied values. After those waits the coroutines test the guarded pointer, because the store may
 * have been destroyed meanwhile.
 */
#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>
#include <system_error>

#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Apps/RemovedAppReviewFiltering.h"
#include "Services/RemovedApps/RemovedAppReviewPresence.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

// The review of an app the user moved to the Trash outside the uninstaller:
// the plan of its leftovers, their removal once the app proved still gone,
// and forgetting the app in the lists.
namespace vantorel {

namespace fs = std::filesystem;

QCoro::Task<std::optional<RemovedAppLeftoverPlan>> KestroStore::removedAppLeftoverPlanFor(
    InstalledApp app, InstalledApps survivors, std::optional<fs::path> trashedBundleURL) {
    QPointer<KestroStore> self(this);
    auto stream = appScanner_->leftoverStream(app);
    std::vector<UninstallItem> items;
    while (true) {
        NextEvents<UninstallItem> next(stream);
        auto found = co_await next;
        if (!self) co_return std::nullopt;
        // An empty batch marks the end of the stream; items arriving before it are moved into one
        // list.
        if (found.empty()) break;
        items.insert(items.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }

    // The items are captured by copy because the filtering below still needs them after the claims
    // are gathered.
    auto gathering = QtConcurrent::run([survivors, items, handoff = appScanner_->places().handoffRoot] {
        return AppGroupClaims::gather(survivors, items, handoff);
    });
    const auto claims = co_await gathering;
    if (!self) co_return std::nullopt;

    auto offered = RemovedAppReviewFiltering::reviewItems(items, app, survivors, claims, appScanner_->places().home,
                                                          appScanner_->catalog());
    std::erase_if(offered, [this](const UninstallItem& item) { return isExcludedByUser(item.path); });
    std::stable_sort(offered.begin(), offered.end(), uninstallItemOrder);
    // Having nothing to offer gives the same empty answer as a destroyed store, so a returned plan
    // holds at least one item.
    if (offered.empty()) co_return std::nullopt;
    co_return RemovedAppLeftoverPlan{std::move(app), std::move(offered), std::move(trashedBundleURL)};
}

QCoro::Task<> KestroStore::confirmRemovedAppLeftovers(RemovedAppLeftoverPlan plan) {
    QPointer<KestroStore> self(this);
    auto presence = RemovedAppPresence::Places::forApps(appScanner_->places());
    // A check set on the store replaces the one that came with the places.
    if (otherCopyExists_) presence.otherCopyExists = otherCopyExists_;
    auto checking = QtConcurrent::run([plan, presence, catalog = appScanner_->catalog()] {
        return RemovedAppPresence::revalidate(plan, presence, catalog);
    });
    const auto revalidated = co_await checking;
    if (!self) co_return;

    // The review was closed or replaced while the check ran.
    if (!removedAppLeftoverPlan() || removedAppLeftoverPlan()->id() != plan.id()) co_return;
    if (isDeleting()) {
        // Set before the plan is cleared, so whatever reacts to the clearing already finds the
        // flag.
        state_.removedAppReviewHeldForAnotherClean = true;
        setRemovedAppLeftoverPlan(std::nullopt);
        setErrorMessage(localized("Brisklet is already cleaning. This review will open again when it's done."));
        co_return;
    }
    setRemovedAppLeftoverPlan(std::nullopt);
    if (!revalidated) {
        setErrorMessage(formatLocalized("%@ is on this Mac again, so its files were kept.", {plan.app.name}));
        co_return;
    }
    // The selection comes from the revalidated plan, not from the one passed in.
    auto cleanup = performLeftoverCleanup(revalidated->selectedItems());
    co_await cleanup;
}

void KestroStore::forgetRemovedApp(const fs::path& url) {
    const auto path = standardizedPath(url);
    std::error_code error;
    // This overload doesn't throw: it returns false when the status can't be read, so such a path
    // is forgotten too.
    if (fs::exists(path, error)) return;

    // Trashed by hand: a change of the disk like any other.
    applyDiskChange(DiskChange{{path}, {}});
    // Rows are matched by exact text, so both the path as given and its standardized form are
    // listed.
    const std::set<std::string> forgotten{url.string(), path};
    removeLastScanRows([&forgotten](const fs::path& row) { return forgotten.contains(row.string()); });
    forgetInLastScanFile(forgotten);
}

// Reads and clears the flag in one step: after a held review the first call returns true and the
// next false.
bool KestroStore::takeRemovedAppReviewHeldForAnotherClean() {
    return std::exchange(state_.removedAppReviewHeldForAnotherClean, false);
}

}  // namespace vantorel
