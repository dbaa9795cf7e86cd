#include "Services/Store/KestroStore.h"

#include "Services/Scan/LargeFileFilter.h"

// The phase and figure of each category of the storage overview, derived
// from the published scan state at the moment of the call.
namespace vantorel {

namespace {

bool isActiveStep(const ScanQueueState& queue, ScanStep step) {
    return queue.active == step;
}

}  // namespace

KestroStore::OverviewCategoryPhase KestroStore::overviewPhase(OverviewCategory category) const {
    const ScanStep categoryStep = step(category);
    if (needsFullDiskAccess(categoryStep) && !hasFullDiskAccess()) return OverviewCategoryPhase::needsAccess;

    const auto& queue = scanQueue();
    bool scanning = false;
    bool results = false;
    switch (category) {
    case OverviewCategory::appCaches:
        scanning = cacheScanStage() == CacheScanStage::appCaches || isScanningGeneral() || isEnrichingGeneral();
        results = hasSessionCacheScan() || hasSessionGeneralScan() || !cacheItems().empty();
        break;
    case OverviewCategory::devTools:
        scanning = cacheScanStage() == CacheScanStage::devTools || isScanningDeveloper() || isScanningProjects() ||
                   isEnrichingDeveloper();
        results = hasSessionCacheScan() || !devTools().empty() || !projectGroups().empty();
        break;
    case OverviewCategory::largeFiles:
        scanning = isActiveStep(queue, ScanStep::largeFiles) || isScanningLargeFiles();
        results = hasSessionResults(categoryStep);
        break;
    case OverviewCategory::apps:
        scanning = isActiveStep(queue, ScanStep::apps) || isScanningInstalledApps() || isMeasuringRemovableTotals();
        results = hasSessionResults(categoryStep);
        break;
    case OverviewCategory::leftovers:
        scanning = isActiveStep(queue, ScanStep::leftovers) || isScanningOrphans();
        results = hasSessionResults(categoryStep);
        break;
    }
    if (scanning) return OverviewCategoryPhase::scanning;
    // Developer tools wait behind the app-caches stage of the same junk scan.
    const bool waiting = queue.isQueued(categoryStep) ||
                         (category == OverviewCategory::devTools && cacheScanStage() == CacheScanStage::appCaches);
    if (waiting) return OverviewCategoryPhase::waiting;
    return results ? OverviewCategoryPhase::ready : OverviewCategoryPhase::notScanned;
}

std::optional<ScanRecord> KestroStore::applicableRecord(OverviewCategory category) const {
    const auto found = scanRecords().find(category);
    if (found == scanRecords().end()) return std::nullopt;
    const ScanRecord& record = found->second;
    if (category == OverviewCategory::largeFiles && record.largeFileFilter &&
        !(*record.largeFileFilter == currentLargeFileFilter(*defaults_)))
        return std::nullopt;
    return record;
}

KestroStore::OverviewCategoryFigures KestroStore::overviewCategoryFigures() const {
    OverviewCategoryFigures figures;
    for (const auto category : allOverviewCategories) {
        const auto phase = overviewPhase(category);
        if (phase == OverviewCategoryPhase::needsAccess) continue;
        const auto record = applicableRecord(category);
        const bool live =
            phase == OverviewCategoryPhase::ready || (phase == OverviewCategoryPhase::scanning && !record);
        if (live)
            figures.bytes[category] = totals(category).bytes;
        else if (record)
            figures.bytes[category] = record->bytes;
    }
    return figures;
}

bool KestroStore::isShowingRecordedFigure(OverviewCategory category) const {
    const auto phase = overviewPhase(category);
    return phase != OverviewCategoryPhase::needsAccess && phase != OverviewCategoryPhase::ready &&
           applicableRecord(category).has_value();
}

}  // namespace vantorel
