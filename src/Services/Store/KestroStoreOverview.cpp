#include "Services/Store/KestroStore.h"

#include <algorithm>
#include <iterator>

#include "Platform/PlatformRoots.h"
#include "Platform/Volumes.h"
#include "Services/Scan/LargeFileFilter.h"

// The phase and figure of each category of the storage overview, derived
// from the published scan state at the moment of the call, and the
// breakdown of the volume among them.
namespace vantorel {

namespace {

using Phase = OverviewCategoryPhase;

bool isActiveStep(const ScanQueueState& queue, ScanStep step) {
    return queue.active == step;
}

bool counts(const SafetyInfo& safety) {
    return safety.level != SafetyLevel::unknown;
}

// One item per folder of the tool. Without a size for every folder the
// tool's whole size goes to its first folder, so the figure is neither lost
// nor counted twice.
void appendDevToolItems(const DevTool& tool, std::vector<OverviewSizedItem>& items) {
    const size_t pairs = std::min(tool.paths.size(), tool.standardizedPaths.size());
    bool everySized = true;
    for (size_t i = 0; i < pairs; ++i)
        everySized = everySized && tool.pathSizeBytesByPath.contains(tool.standardizedPaths[i]);
    for (size_t i = 0; i < pairs; ++i) {
        const int64_t bytes = everySized ? tool.pathSizeBytesByPath.at(tool.standardizedPaths[i])
                              : i == 0   ? tool.sizeBytes
                                         : 0;
        items.emplace_back(tool.paths[i].string(), bytes);
    }
}

}  // namespace

OverviewCategoryPhase KestroStore::overviewPhase(OverviewCategory category) const {
    const ScanStep categoryStep = step(category);
    if (needsFullDiskAccess(categoryStep) && !hasFullDiskAccess()) return Phase::needsAccess;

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
    if (scanning) return Phase::scanning;
    // Developer tools wait behind the app-caches stage of the same junk scan.
    const bool waiting = queue.isQueued(categoryStep) ||
                         (category == OverviewCategory::devTools && cacheScanStage() == CacheScanStage::appCaches);
    if (waiting) return Phase::waiting;
    return results ? Phase::ready : Phase::notScanned;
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

// ---- Sources and live items -----------------------------------------------------

OverviewCategorySource KestroStore::overviewSource(OverviewCategory category, Phase phase) const {
    switch (phase) {
    case Phase::needsAccess:
        return OverviewCategorySource::none();
    case Phase::ready:
        return OverviewCategorySource::live(overviewItems(category));
    case Phase::scanning:
        // The last recorded figure stays until the scan is done; without one
        // the growing rows show.
        if (const auto record = applicableRecord(category)) return OverviewCategorySource::recorded(record->bytes);
        return OverviewCategorySource::live(overviewItems(category));
    case Phase::waiting:
    case Phase::notScanned:
        if (const auto record = applicableRecord(category)) return OverviewCategorySource::recorded(record->bytes);
        return OverviewCategorySource::none();
    }
    return OverviewCategorySource::none();
}

std::vector<OverviewSizedItem> KestroStore::overviewItems(OverviewCategory category) const {
    std::vector<OverviewSizedItem> items;
    switch (category) {
    case OverviewCategory::appCaches:
        for (const auto& item : cacheItems())
            if (counts(item.safetyInfo))
                for (const auto& location : item.locations())
                    items.emplace_back(location.path.string(), location.sizeBytes);
        break;
    case OverviewCategory::devTools:
        for (const auto& tool : devTools())
            if (tool.isDetected && counts(tool.safetyInfo)) appendDevToolItems(tool, items);
        for (const auto& device : simulatorDevices())
            if (counts(device.safetyInfo)) items.emplace_back(device.folderURL.string(), device.sizeOnDisk.value_or(0));
        for (const auto& runtime : simulatorRuntimes())
            if (counts(runtime.safetyInfo)) items.emplace_back(runtime.locationURL.string(), runtime.sizeBytes);
        for (const auto& group : projectGroups())
            for (const auto& artifact : group.artifacts)
                if (counts(artifact.safetyInfo)) items.emplace_back(artifact.path.string(), artifact.sizeBytes);
        break;
    case OverviewCategory::largeFiles:
        return overviewItems(largeFiles());
    case OverviewCategory::apps: {
        const auto& footprints = appFootprintItemsByAppID();
        for (const auto& app : installedApps()) {
            const auto footprint = footprints.find(app.id());
            if (footprint != footprints.end())
                items.insert(items.end(), footprint->second.begin(), footprint->second.end());
            else
                items.emplace_back(app.bundleURL.string(), app.bundleSizeBytes);
        }
        return onThisDisk(std::move(items));
    }
    case OverviewCategory::leftovers:
        // Leftovers on another drive hold none of this volume's space.
        for (const auto& leftover : orphanLeftovers()) items.emplace_back(leftover.path.string(), leftover.sizeBytes);
        return onThisDisk(std::move(items));
    }
    return items;
}

std::vector<OverviewSizedItem> KestroStore::overviewItems(const std::vector<LargeFile>& files) {
    std::vector<OverviewSizedItem> items;
    items.reserve(files.size());
    for (const auto& file : files) items.emplace_back(file.path.string(), file.sizeBytes);
    return onThisDisk(std::move(items));
}

std::vector<OverviewSizedItem> KestroStore::onThisDisk(std::vector<OverviewSizedItem> items) {
    const auto mounts = Volumes::current();
    if (!mounts) return items;
    const auto home = Volumes::holding(PlatformRoots::current().home.string(), *mounts);
    std::erase_if(items, [&](const OverviewSizedItem& item) {
        const auto mount = Volumes::holding(item.path, *mounts);
        return !home || !mount || mount->point != home->point;
    });
    return items;
}

// ---- The breakdown --------------------------------------------------------------

OverviewBreakdown KestroStore::overviewBreakdown(int64_t totalBytes, int64_t freeBytes) {
    OverviewBreakdownKey key;
    key.inputsRevision = state_.categoryInputsRevision;
    key.totalBytes = totalBytes;
    key.freeBytes = freeBytes;
    for (size_t i = 0; i < allOverviewCategories.size(); ++i) key.phases[i] = overviewPhase(allOverviewCategories[i]);
    key.records = scanRecords();
    key.largeFileFilter = currentLargeFileFilter(*defaults_);

    auto& cache = state_.overviewBreakdownCache;
    if (cache && cache->first == key) return cache->second;

    std::map<OverviewCategory, OverviewCategorySource> sources;
    for (size_t i = 0; i < allOverviewCategories.size(); ++i)
        sources[allOverviewCategories[i]] = overviewSource(allOverviewCategories[i], key.phases[i]);
    OverviewBreakdown breakdown(totalBytes, freeBytes, sources);
    cache.emplace(std::move(key), breakdown);
    return breakdown;
}

std::vector<OverviewSizedItem> KestroStore::overviewLiveItemsInClaimOrder() const {
    std::vector<OverviewSizedItem> items;
    for (const auto category : allOverviewCategories) {
        const auto phase = overviewPhase(category);
        const bool live = phase == Phase::ready || (phase == Phase::scanning && !applicableRecord(category));
        if (!live) continue;
        auto own = overviewItems(category);
        items.insert(items.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    return items;
}

// ---- Smaller answers ------------------------------------------------------------

bool KestroStore::overviewShowsRecordedFigures() const {
    for (const auto category : allOverviewCategories) {
        const auto phase = overviewPhase(category);
        if (phase == Phase::needsAccess || phase == Phase::ready) continue;
        if (applicableRecord(category)) return true;
    }
    return false;
}

bool KestroStore::isShowingRecordedFigure(OverviewCategory category) const {
    const auto phase = overviewPhase(category);
    return phase != Phase::needsAccess && phase != Phase::ready && applicableRecord(category).has_value();
}

UninstallSection KestroStore::overviewLeftoversSection() const {
    if (overviewPhase(OverviewCategory::leftovers) != Phase::ready) return UninstallSection::leftovers;
    return orphanLeftovers().empty() ? UninstallSection::installedApps : UninstallSection::leftovers;
}

bool KestroStore::isLeftoversScanPending() const {
    const auto& queue = scanQueue();
    return isActiveStep(queue, ScanStep::leftovers) || queue.isQueued(ScanStep::leftovers) || isScanningOrphans();
}

bool KestroStore::isCommandLineToolsScanPending() const {
    const auto& queue = scanQueue();
    return isActiveStep(queue, ScanStep::commandLineTools) || queue.isQueued(ScanStep::commandLineTools) ||
           isScanningCommandLineTools();
}

}  // namespace vantorel
