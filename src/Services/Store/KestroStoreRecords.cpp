/*
 * Sums each category's live rows into a count and a byte total, and keeps those figures in one
 * record per category, held in memory and written to scanRecordStore_. Stamping builds a record
 * afresh with a given time, while the refresh and the large-file adjustment copy the held record
 * and change only its figures, so neither creates a record where none exists. All three write
 * through saveScanRecord, which drops a record equal to the one held. Removed large files are
 * subtracted from the record while that category is unsettled; once it is settled, the refresh
 * recounts the list instead.
 */
#include "Services/Store/KestroStore.h"

#include <QPointer>

#include "Services/Scan/ScanRecordFigures.h"

// The record of each overview category's last completed scan: its figures
// from the live lists, stamped when a scan completes and kept in step with
// the lists by a debounced refresh that never moves its completion time.
namespace vantorel {

namespace {

// Adds to the totals passed in rather than resetting them, so one category can sum several lists.
// The size is read only for rows that pass the filter.
template <typename Rows, typename Counts, typename Bytes>
void addRows(KestroStore::CategoryTotals& totals, const Rows& rows, Counts counts, Bytes bytes) {
    for (const auto& row : rows)
        if (counts(row)) {
            totals.count += 1;
            totals.bytes += bytes(row);
        }
}

// Rows at the unknown level are left out of both the count and the bytes.
bool known(const SafetyInfo& safety) {
    return safety.level != SafetyLevel::unknown;
}

}  // namespace

KestroStore::CategoryTotals KestroStore::totals(OverviewCategory category) const {
    CategoryTotals totals;
    const auto all = [](const auto&) { return true; };
    switch (category) {
    case OverviewCategory::appCaches:
        addRows(
            totals, cacheItems(), [](const CacheItem& item) { return known(item.safetyInfo); },
            [](const CacheItem& item) { return item.sizeBytes(); });
        break;
    case OverviewCategory::devTools:
        addRows(
            totals, devTools(), [](const DevTool& tool) { return tool.isDetected && known(tool.safetyInfo); },
            [](const DevTool& tool) { return tool.sizeBytes; });
        // A device with no size on disk still counts as an item, adding 0 bytes: two devices, one
        // of 300 bytes and one unmeasured, add 2 to the count and 300 to the bytes.
        addRows(
            totals, simulatorDevices(), [](const SimulatorDevice& device) { return known(device.safetyInfo); },
            [](const SimulatorDevice& device) { return device.sizeOnDisk.value_or(0); });
        addRows(
            totals, simulatorRuntimes(), [](const SimulatorRuntime& runtime) { return known(runtime.safetyInfo); },
            [](const SimulatorRuntime& runtime) { return runtime.sizeBytes; });
        for (const auto& group : projectGroups())
            addRows(
                totals, group.artifacts,
                [](const ProjectCacheArtifact& artifact) { return known(artifact.safetyInfo); },
                [](const ProjectCacheArtifact& artifact) { return artifact.sizeBytes; });
        break;
    case OverviewCategory::largeFiles:
        // The list supplies subtotals by file category, so its rows aren't walked here.
        for (const auto& kept : largeFiles().categoryTotals()) {
            totals.count += kept.count;
            totals.bytes += kept.bytes;
        }
        break;
    case OverviewCategory::apps:
        // An entry in the removable map wins even when it is 0; the bundle size is used only for
        // an app with no entry. A 200-byte bundle with an entry of 350 adds 350.
        addRows(totals, installedApps(), all, [&](const InstalledApp& app) {
            const auto removable = removableBytesByAppID().find(app.id());
            return removable == removableBytesByAppID().end() ? app.bundleSizeBytes : removable->second;
        });
        break;
    case OverviewCategory::leftovers:
        addRows(totals, orphanLeftovers(), all, [](const UninstallItem& item) { return item.sizeBytes; });
        break;
    }
    return totals;
}

// An empty result means the category has no safe-cleanup figure, which is different from a figure
// of 0.
std::optional<int64_t> KestroStore::safeCleanupBytes(OverviewCategory category) {
    switch (category) {
    case OverviewCategory::appCaches:
        return safeCleanupSummary().appCacheBytes;
    case OverviewCategory::devTools: {
        const auto summary = safeCleanupSummary();
        return summary.devToolBytes + summary.projectArtifactBytes;
    }
    default:
        return std::nullopt;
    }
}

// The developer total draws on four lists, so all four sections must be present; otherwise a
// refresh could replace a full total with a partial one.
bool KestroStore::hasFinishedLists(OverviewCategory category) const {
    const auto& savable = state_.lastScanSavable;
    switch (category) {
    case OverviewCategory::appCaches:
        return savable.contains(LastScanSection::appCaches);
    case OverviewCategory::devTools:
        return savable.contains(LastScanSection::devTools) && savable.contains(LastScanSection::simulators) &&
               savable.contains(LastScanSection::runtimes) && savable.contains(LastScanSection::projects);
    default:
        return true;
    }
}

// Takes the lists as they stand, without the settled and finished checks the refresh makes, so
// they must already hold the scan's results when this is called.
void KestroStore::stampScanRecords(const std::vector<OverviewCategory>& categories, Date at,
                                   std::optional<LargeFileFilterSnapshot> largeFileFilter) {
    for (auto category : categories) {
        const auto figures = totals(category);
        ScanRecord record{at, figures.bytes, figures.count, safeCleanupBytes(category), std::nullopt, std::nullopt};
        if (category == OverviewCategory::largeFiles) {
            record.largeFileFilter = largeFileFilter;
            record.largeFileCategories = ScanRecordFigures::largeFileCategoryTotals(largeFiles());
        }
        saveScanRecord(record, category);
    }
}

void KestroStore::saveScanRecord(const ScanRecord& record, OverviewCategory category) {
    if (auto held = scanRecords().find(category); held != scanRecords().end() && held->second == record) return;
    auto records = scanRecords();
    records[category] = record;
    setScanRecords(std::move(records));
    scanRecordStore_.save(record, category);
}

// Calls made while a refresh is waiting return at once and don't extend the delay. The one refresh
// reads the lists when it fires, so it covers those later changes too.
void KestroStore::scheduleScanRecordRefresh() {
    if (state_.scanRecordRefreshTask) return;
    QPointer<KestroStore> self(this);
    auto refresh = std::make_shared<FlowTask>();
    state_.scanRecordRefreshTask = refresh;
    // A cancelled refresh still runs when its time comes, as if it had waited.
    flowTimers_->after(categoryRefreshDelaySeconds, [self, refresh] {
        if (!self) return;
        // Only this refresh's own marker is cleared, so one scheduled in its place stays
        // registered. Clearing comes before the refresh, so a change made during it can schedule
        // another.
        if (self->state_.scanRecordRefreshTask == refresh) self->state_.scanRecordRefreshTask = nullptr;
        self->refreshScanRecords();
    });
}

void KestroStore::refreshScanRecords() {
    for (auto category : allOverviewCategories) {
        if (!isSettled(category) || !hasFinishedLists(category)) continue;
        const auto held = scanRecords().find(category);
        if (held == scanRecords().end()) continue;
        auto record = held->second;
        const auto figures = totals(category);
        const auto safe = safeCleanupBytes(category);
        // Other categories carry over their own breakdown, so the comparison below can't differ on
        // it.
        auto breakdown = category == OverviewCategory::largeFiles
                             ? std::optional(ScanRecordFigures::largeFileCategoryTotals(largeFiles()))
                             : record.largeFileCategories;
        if (record.bytes == figures.bytes && record.count == figures.count && record.safeBytes == safe &&
            record.largeFileCategories == breakdown)
            continue;
        record.bytes = figures.bytes;
        record.count = figures.count;
        record.safeBytes = safe;
        record.largeFileCategories = std::move(breakdown);
        saveScanRecord(record, category);
    }
}

void KestroStore::adjustLargeFileScanRecord(const std::vector<std::string>& removedIDs) {
    std::vector<std::pair<int64_t, LargeFileCategory>> removed;
    // Entries are erased even when the record is left alone below, so an ID that is repeated or
    // passed again is not subtracted twice. IDs with no recorded size are ignored.
    for (const auto& id : removedIDs)
        if (auto entry = state_.recordedLargeFileSizes.find(id); entry != state_.recordedLargeFileSizes.end()) {
            removed.push_back(entry->second);
            state_.recordedLargeFileSizes.erase(entry);
        }
    // A settled category is brought in line by the refresh instead.
    if (isSettled(OverviewCategory::largeFiles) || removed.empty()) return;
    const auto held = scanRecords().find(OverviewCategory::largeFiles);
    if (held == scanRecords().end()) return;
    auto record = held->second;
    int64_t bytes = 0;
    for (const auto& [size, category] : removed) bytes += size;
    // Both figures stop at zero: a record of 500 bytes and 3 files that loses files of 200 and 400
    // bytes ends at 0 bytes and 1 file.
    record.bytes = std::max<int64_t>(0, record.bytes - bytes);
    record.count = std::max<int64_t>(0, record.count - static_cast<int64_t>(removed.size()));
    // The breakdown is adjusted with the same removed sizes and categories as the totals above.
    ScanRecordFigures::removeLargeFiles(record, removed);
    saveScanRecord(record, OverviewCategory::largeFiles);
}

}  // namespace vantorel
