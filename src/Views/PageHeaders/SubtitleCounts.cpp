/*
 * Works out the count and bytes for page subtitles by applying the same filters as the lists below
 * them. For app caches and developer tools, the stored filter text is parsed and offered to the
 * store, which returns the filter in force. The "all" filter then takes the store's ready totals,
 * while any other filter walks the rows and adds them up. Large files take another path: category,
 * search and duplicate rules yield indices, which are turned back into files.
 */
#include "SubtitleCounts.h"

#include "Models/LargeFileCategoryFilter.h"

#include "Services/Store/KestroStore.h"
#include "Platform/UserDefaults.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::PageHeaders {
namespace {

// Adds to the figures it is given instead of starting from zero, so one result can gather several
// lists of different row types.
template <typename Rows, typename Keep, typename Size>
void addRows(SubtitleFigures& figures, const Rows& rows, Keep keep, Size size) {
    for (const auto& row : rows) {
        if (!keep(row)) continue;
        ++figures.count;
        figures.bytes += size(row);
    }
}

SubtitleFigures fromTotals(const KestroStore::CategoryTotals& totals) {
    return {totals.count, totals.bytes};
}

}  // namespace

SafetyFilter parsedSafetyFilter(const std::optional<std::string>& stored) {
    if (!stored) return SafetyFilter::safe;
    // An unknown text shows everything, so the two fallbacks differ: nothing stored narrows the
    // list, while an unreadable choice does not.
    return SafetyFilters::fromRawValue(*stored).value_or(SafetyFilter::all);
}

std::optional<std::string> storedFilterText(const KestroStore& store, std::string_view key) {
    if (!store.defaults()) return std::nullopt;
    const auto value = store.defaults()->object(std::string(key));
    if (!value) return std::nullopt;
    // A value of another type must not come back as nullopt, which would read as nothing stored
    // and select the safe filter.
    return value->is_string() ? value->get<std::string>() : std::string{};
}

SafetyFilter appCachesSafetyFilter(const KestroStore& store) {
    // The stored choice is only a proposal here; the store has the last word on the filter in
    // force.
    return store.safetyFilter(KestroStore::Tab::appCaches,
                              parsedSafetyFilter(storedFilterText(store, appCachesFilterKey)));
}

SafetyFilter devToolsSafetyFilter(const KestroStore& store) {
    return store.safetyFilter(KestroStore::Tab::devTools,
                              parsedSafetyFilter(storedFilterText(store, devToolsFilterKey)));
}

std::vector<CacheItem> appCachesVisibleItems(const KestroStore& store, SafetyFilter filter) {
    std::vector<CacheItem> visible;
    // A row must pass both tests: the filter keeps it, and no safe cleanup has visually removed
    // it.
    for (const auto& item : store.cacheItems())
        if (SafetyFilters::matches(filter, item.safetyInfo) &&
            !store.isVisuallyRemovedBySafeCleanup(item.standardizedPaths()))
            visible.push_back(item);
    return visible;
}

SubtitleFigures appCachesSubtitleFigures(const KestroStore& store) {
    const auto filter = appCachesSafetyFilter(store);
    if (filter == SafetyFilter::all) return fromTotals(store.totals(OverviewCategory::appCaches));
    SubtitleFigures figures;
    // The rows were filtered by appCachesVisibleItems already, so the keep test accepts each one.
    addRows(
        figures, appCachesVisibleItems(store, filter), [](const CacheItem&) { return true; },
        [](const CacheItem& item) {
            // An item can span several locations but counts once: two locations of 300 and 200
            // bytes add one to the count and 500 to the bytes.
            int64_t bytes = 0;
            for (const auto& location : item.locations()) bytes += location.sizeBytes;
            return bytes;
        });
    return figures;
}

// Sums four kinds of rows into one figure. Tools and project artifacts go through the store's
// showsRow, simulators through the plain filter match. A device without a known size still adds
// one to the count, with 0 bytes.
SubtitleFigures devToolsSubtitleFigures(const KestroStore& store) {
    const auto filter = devToolsSafetyFilter(store);
    if (filter == SafetyFilter::all) return fromTotals(store.totals(OverviewCategory::devTools));
    const auto matches = [filter](const auto& row) { return SafetyFilters::matches(filter, row.safetyInfo); };
    SubtitleFigures figures;
    addRows(
        figures, store.devTools(), [&](const DevTool& tool) { return store.showsRow(tool, filter); },
        [](const DevTool& tool) { return tool.sizeBytes; });
    // Simulators are removed directly, never hidden by a running safe cleanup.
    addRows(figures, store.simulatorDevices(), matches,
            [](const SimulatorDevice& device) { return device.sizeOnDisk.value_or(0); });
    addRows(figures, store.simulatorRuntimes(), matches,
            [](const SimulatorRuntime& runtime) { return runtime.sizeBytes; });
    // Artifacts are counted, not their groups: two groups with 3 and 2 kept artifacts add 5.
    for (const auto& group : store.projectGroups())
        addRows(
            figures, group.artifacts,
            [&](const ProjectCacheArtifact& artifact) { return store.showsRow(artifact, filter); },
            [](const ProjectCacheArtifact& artifact) { return artifact.sizeBytes; });
    return figures;
}

std::vector<LargeFile> largeFilesVisibleForSubtitle(const KestroStore& store, const LargeFilesListView& list) {
    const auto& files = store.largeFiles();
    // The index object through the store's published property, which a
    // reader of a const store may use.
    const auto* duplicates = store.property("largeFileDuplicates").value<LargeFileDuplicateIndex*>();
    // If the property yields no index object, the empty index is used, so the code below needs no
    // null test.
    const auto index = duplicates ? duplicates->index() : DuplicateIndex::empty();
    std::vector<int> indices;
    if (list.duplicatesOnly) {
        // Joins the members of the matching sets in section order. The category chip plays no part
        // in this mode, but the search does.
        for (const auto& section : LargeFileCategoryFilter::duplicateSections(files, list.searchQuery, index))
            indices.insert(indices.end(), section.memberIndices.begin(), section.memberIndices.end());
    } else {
        // The stored category is first resolved against the current files and index, and the
        // resolved chip is what filters the list.
        const auto chip = LargeFileCategoryFilter::activeRawValue(store.largeFileCategoryFilter(), files, index);
        indices = LargeFileCategoryFilter::visibleIndices(files, chip, list.searchQuery, index);
    }
    std::vector<LargeFile> visible;
    visible.reserve(indices.size());
    // Indices outside the list are skipped, so the result can be shorter than the space reserved
    // for it.
    for (const int i : indices)
        if (i >= 0 && i < static_cast<int>(files.size())) visible.push_back(files[i]);
    return visible;
}

}  // namespace vantorel::PageHeaders
