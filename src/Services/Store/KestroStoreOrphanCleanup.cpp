#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <unordered_set>

#include "Services/Apps/OrphanLeftoverScanner.h"
#include "Services/Store/KestroStore.h"
#include "Services/Store/UninstallRunTexts.h"
#include "Utilities/ByteCount.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

// The removal of leftovers: orphans the user confirmed, checked once more
// against what is installed at that moment, and the leftovers of apps
// trashed by hand. Both go through one cleanup: one claim of the cleaning
// slot, one live session, the deleter, then the deleted rows leave every
// list and the saved last scan.
namespace vantorel {

namespace fs = std::filesystem;
namespace Policy = OrphanLeftoverScanPolicy;

void KestroStore::requestOrphanCleanup() {
    std::vector<UninstallItem> items;
    for (const auto& item : orphanLeftovers()) {
        if (!orphanSelectedIDs().contains(item.id())) continue;
        items.push_back(item);
        items.back().isSelected = true;
    }
    if (items.empty() || isDeleting()) return;
    setOrphanCleanupPlan(OrphanCleanupPlan{std::move(items)});
}

QCoro::Task<> KestroStore::confirmOrphanCleanup(OrphanCleanupPlan plan) {
    setOrphanCleanupPlan(std::nullopt);
    const auto selected = plan.selectedItems();
    std::set<std::string> owners;
    for (const auto& item : selected) owners.insert(item.ownerBundleIDs.begin(), item.ownerBundleIDs.end());

    QPointer<KestroStore> self(this);
    auto recheck = QtConcurrent::run([scanner = orphanScanner_, owners] {
        auto index = scanner->installedAppIndex();
        std::set<std::string> present;
        for (const auto& owner : owners)
            if (Policy::isOwnerPresent(owner)) present.insert(owner);
        return std::pair{std::move(index), std::move(present)};
    });
    const auto [installed, present] = co_await recheck;
    if (!self) co_return;

    std::vector<UninstallItem> kept;
    std::vector<UninstallItem> removing;
    for (const auto& item : selected) {
        const bool keeps = Policy::keepsAtConfirm(item.ownerBundleIDs, item.path.filename().string(), item.category,
                                                  item.matchReason, installed, present);
        (keeps ? kept : removing).push_back(item);
    }
    auto cleanup = performLeftoverCleanup(std::move(removing));
    co_await cleanup;
    if (!self) co_return;
    if (!kept.empty() && !errorMessage()) setErrorMessage(UninstallRunTexts::keptOwnersMessage(kept));
}

QCoro::Task<> KestroStore::performLeftoverCleanup(std::vector<UninstallItem> items) {
    if (items.empty()) co_return;
    if (!claimConfirmedCleanOrExplain()) co_return;

    UserSelectedDeletion request;
    for (const auto& item : items) {
        const auto path = standardizedPath(item.path);
        request.urls.push_back(item.path);
        request.names[path] = item.safetyInfo.headline;
        request.sizes[path] = item.sizeBytes;
        // The helper moves as root: never for a leftover tied by name alone.
        if (isHighConfidence(item.matchReason) && pathNeedsPrivilege(item.path))
            request.privilegedEligiblePaths.insert(path);
        request.totalBytes = ByteCount::sum(request.totalBytes, item.sizeBytes);
    }
    state_.leftoverCleanupFailed = false;
    request.source = CleanupSource::leftovers;
    // The deleted rows leave every list through the run's notice of what moved.
    request.failureMessage = localized("Unable to remove the selected leftovers. Please try again.");
    request.beforeFailureCloses = [this] { state_.leftoverCleanupFailed = true; };
    co_await runUserSelectedDeletion(std::move(request));
}

bool KestroStore::takeLeftoverCleanupFailure() {
    return std::exchange(state_.leftoverCleanupFailed, false);
}

// ---- Rows that leave the lists -------------------------------------------------------

void KestroStore::removeOrphanLeftoverRows(const std::set<std::string>& deletedPaths) {
    if (deletedPaths.empty()) return;
    IDSet removed;
    for (const auto& item : orphanLeftovers())
        if (deletedPaths.contains(item.id())) removed.insert(item.id());
    if (removed.empty()) return;
    UninstallItems remaining;
    for (const auto& item : orphanLeftovers())
        if (!removed.contains(item.id())) remaining.push_back(item);
    setOrphanLeftovers(std::move(remaining));
    auto selected = orphanSelectedIDs();
    for (const auto& id : removed) selected.erase(id);
    setOrphanSelectedIDs(std::move(selected));
}

}  // namespace vantorel
