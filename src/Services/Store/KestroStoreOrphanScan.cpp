#include <QPointer>
#include <algorithm>

#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Apps/LeftoverOwnerLedger.h"
#include "Services/Apps/OrphanLeftoverScanner.h"
#include "Services/Store/KestroStore.h"
#include "Services/Store/KestroStoreLeftoversSelection.h"
#include "Services/Verdicts/ExcludedPathsStore.h"

// The leftovers of apps that are gone: the scan that lists them largest
// first as they are found, and the user's selection of them.
namespace vantorel {

namespace fs = std::filesystem;

namespace {

// Largest first; rows of equal size keep the order they were found in.
void sortLargestFirst(std::vector<UninstallItem>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const UninstallItem& a, const UninstallItem& b) { return a.sizeBytes > b.sizeBytes; });
}

}  // namespace

void KestroStore::adoptOrphanDependencies(Dependencies& dependencies) {
    // Connected while the store is made, so these run before anyone else
    // hears of a change: a page header redrawn on the signal reads the
    // selected leftovers' new figures.
    // The leftovers' sizes by identity are made with the list, so the first
    // tick after a scan looks one up like every other.
    connect(this, &KestroStore::orphanLeftoversChanged, this, [this] {
        orphanSelectionTotals_.reset();
        (void)orphanSelectionTotals();
    });
    // A selection replaced as a whole is counted at once, not by the tick
    // that follows it.
    connect(this, &KestroStore::orphanSelectedIDsChanged, this, [this] {
        if (!orphanSelectionTotals_ || orphanSelectionTotals_->keepsTotals) return;
        orphanSelectionTotals_->counted = false;
        (void)orphanSelectionTotals();
    });
    orphanScanner_ = std::move(dependencies.orphanScanner);
    if (orphanScanner_) return;
    auto ledger = leftoverOwnerLedger_;
    auto excluded = cleaning_.isExcluded;
    orphanScanner_ = std::make_shared<const OrphanLeftoverScanner>(
        appScanner_->places(), defaults_, appScanner_->catalog(), OrphanLeftoverScanner::InstalledAppsReader{},
        [ledger](const fs::path& home) {
            return (ledger ? *ledger : LeftoverOwnerLedgerStore::shared()).current(home);
        },
        [excluded](const fs::path& path) { return excluded ? excluded(path) : ExcludedPathsStore::isExcluded(path); });
}

// ---- Scanning ----------------------------------------------------------------------

QCoro::Task<> KestroStore::scanOrphanLeftoversIfNeeded(std::stop_token stop) {
    refreshPermission();
    if (!hasFullDiskAccess() || isScanningOrphans() || hasCompletedOrphanScan()) co_return;
    auto scan = scanOrphanLeftovers(stop);
    co_await scan;
}

QCoro::Task<> KestroStore::scanOrphanLeftovers(std::stop_token stop) {
    refreshPermission();
    if (!hasFullDiskAccess()) co_return;
    QPointer<KestroStore> self(this);
    const int generation = ++state_.orphanScanGeneration;
    const auto live = [&] { return self && state_.orphanScanGeneration == generation && !stop.stop_requested(); };

    setIsScanningOrphans(true);
    setHasCompletedOrphanScan(false);
    lastScanListsStarted({LastScanSection::leftovers});
    setOrphanLeftovers({});
    setOrphanSelectedIDs({});

    auto stream = orphanScanner_->orphanStream();
    UninstallItems collected;
    bool ended = false;
    while (true) {
        NextEvents<UninstallItem> next(stream, stop);
        auto items = co_await next;
        if (!self) co_return;
        if (!live()) break;
        if (items.empty()) {
            ended = true;
            break;
        }
        collected.insert(collected.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        sortLargestFirst(collected);
        setOrphanLeftovers(collected);
    }
    if (!ended) releaseInBackground(stream);

    if (ended && live()) {
        sortLargestFirst(collected);
        setOrphanLeftovers(std::move(collected));
        setHasCompletedOrphanScan(true);
        stampScanRecords({OverviewCategory::leftovers}, Clock::shared()->now(), std::nullopt);
        lastScanListsFinished({LastScanSection::leftovers}, true);
    }
    if (self && state_.orphanScanGeneration == generation) setIsScanningOrphans(false);
}

// ---- Selection ---------------------------------------------------------------------

void KestroStore::setAllOrphansSelected(bool isSelected, const std::vector<std::string>& ids) {
    IDSet listed;
    for (const auto& item : orphanLeftovers()) listed.insert(item.id());
    setOrphanSelectedIDs(withIDsSelected(orphanSelectedIDs(), ids, isSelected, listed));
}

}  // namespace vantorel
