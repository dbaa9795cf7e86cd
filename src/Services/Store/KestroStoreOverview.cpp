#include "Services/Store/KestroStore.h"

#include <algorithm>
#include <iterator>

#include "Platform/PlatformRoots.h"
#include "Platform/PrivateFolderAliases.h"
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

// Writes a category's items over the ones a vector held before, so that a
// breakdown built again for every publication of a scan reuses the paths'
// storage instead of allocating each path anew. Items come out as the
// sized item's constructor would make them.
class OverviewItemFill {
public:
    explicit OverviewItemFill(std::vector<OverviewSizedItem>& items) : items_(items) {}
    OverviewItemFill(const OverviewItemFill&) = delete;
    OverviewItemFill& operator=(const OverviewItemFill&) = delete;
    ~OverviewItemFill() { items_.resize(used_); }

    void add(std::string_view path, int64_t bytes) {
        auto& item = next();
        assignNormalized(item.path, path);
        item.bytes = std::max<int64_t>(bytes, 0);
    }
    void add(const OverviewSizedItem& sized) {
        auto& item = next();
        item.path.assign(sized.path);
        item.bytes = sized.bytes;
    }

private:
    OverviewSizedItem& next() {
        if (used_ == items_.size()) items_.emplace_back();
        return items_[used_++];
    }
    // Almost every path is in normal form already and is copied as it is.
    static void assignNormalized(std::string& into, std::string_view path) {
        bool plain = path.size() <= 1 || path.back() != '/';
        for (const auto root : PrivateFolderAliases::roots())
            if (plain && path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/'))
                plain = false;
        if (plain)
            into.assign(path);
        else
            into = OverviewSizedItem::normalized(path);
    }

    std::vector<OverviewSizedItem>& items_;
    size_t used_ = 0;
};

// The sources of the store's last breakdown, kept beside the store for its
// life. During a scan the breakdown is built again for every publication,
// and a publication changes one list: the live items of the junk and
// developer categories are gathered again only when one of their lists was
// assigned since, and the other sources' items are written over in place.
class OverviewSourceMemo : public QObject {
public:
    explicit OverviewSourceMemo(KestroStore& store) : QObject(&store) {
        const auto bump = [this](OverviewCategory category) {
            return [this, category] { ++listRevisions_[category]; };
        };
        connect(&store, &KestroStore::cacheItemsChanged, this, bump(OverviewCategory::appCaches));
        connect(&store, &KestroStore::devToolsChanged, this, bump(OverviewCategory::devTools));
        connect(&store, &KestroStore::projectGroupsChanged, this, bump(OverviewCategory::devTools));
        connect(&store, &KestroStore::simulatorDevicesChanged, this, bump(OverviewCategory::devTools));
        connect(&store, &KestroStore::simulatorRuntimesChanged, this, bump(OverviewCategory::devTools));
    }

    static OverviewSourceMemo& of(KestroStore& store) {
        for (auto* child : store.children())
            if (auto* memo = dynamic_cast<OverviewSourceMemo*>(child)) return *memo;
        return *new OverviewSourceMemo(store);
    }

    // Whether the category's live items were gathered from its lists as
    // they stand.
    bool isCurrent(OverviewCategory category) const {
        const auto source = sources.find(category);
        const auto gathered = gatheredAt_.find(category);
        const auto lists = listRevisions_.find(category);
        return source != sources.end() && source->second.kind == OverviewCategorySource::Kind::live &&
               gathered != gatheredAt_.end() && gathered->second == (lists == listRevisions_.end() ? 0 : lists->second);
    }
    void noteGathered(OverviewCategory category) {
        if (sources[category].kind == OverviewCategorySource::Kind::live)
            gatheredAt_[category] = listRevisions_[category];
        else
            gatheredAt_.erase(category);
    }

    std::map<OverviewCategory, OverviewCategorySource> sources;

private:
    std::map<OverviewCategory, int> gatheredAt_;
    std::map<OverviewCategory, int> listRevisions_;
};

// One item per folder of the tool. Without a size for every folder the
// tool's whole size goes to its first folder, so the figure is neither lost
// nor counted twice.
void appendDevToolItems(const DevTool& tool, OverviewItemFill& items) {
    const size_t pairs = std::min(tool.paths.size(), tool.standardizedPaths.size());
    bool everySized = true;
    for (size_t i = 0; i < pairs; ++i)
        everySized = everySized && tool.pathSizeBytesByPath.contains(tool.standardizedPaths[i]);
    for (size_t i = 0; i < pairs; ++i) {
        const int64_t bytes = everySized ? tool.pathSizeBytesByPath.at(tool.standardizedPaths[i])
                              : i == 0   ? tool.sizeBytes
                                         : 0;
        items.add(tool.paths[i].native(), bytes);
    }
}

// An absolute path without empty, "." or ".." components or a trailing
// "/": the form mount points are compared in.
bool isOverviewNormalPath(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    if (path.size() == 1) return true;
    if (path.back() == '/') return false;
    for (size_t start = 1; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const auto component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return false;
        start = end + 1;
    }
    return true;
}

bool isOverviewPathSameOrInside(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.starts_with('/');
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// Drops the items not on the home folder's volume, as `onThisDisk` does.
// A path in normal form is on it when it lies under the home folder's mount
// point and under no mount point deeper than that one, which needs no copy
// of the path or of a mount; any other path asks the mount table.
void keepOverviewItemsOnThisDisk(std::vector<OverviewSizedItem>& items) {
    if (items.empty()) return;
    const auto mounts = Volumes::current();
    if (!mounts) return;
    const auto home = Volumes::holding(PlatformRoots::current().home.string(), *mounts);
    if (!home) {
        items.clear();
        return;
    }
    std::vector<std::string_view> deeper;
    for (const auto& mount : *mounts)
        if (mount.point.size() > home->point.size() && isOverviewPathSameOrInside(mount.point, home->point))
            deeper.push_back(mount.point);
    std::erase_if(items, [&](const OverviewSizedItem& item) {
        if (!isOverviewNormalPath(item.path)) {
            const auto mount = Volumes::holding(item.path, *mounts);
            return !mount || mount->point != home->point;
        }
        if (!isOverviewPathSameOrInside(item.path, home->point)) return true;
        return std::any_of(deeper.begin(), deeper.end(),
                           [&](std::string_view point) { return isOverviewPathSameOrInside(item.path, point); });
    });
}

// The sized paths behind a category's live figure, written over `items`.
void fillOverviewItems(const KestroStore& store, OverviewCategory category, std::vector<OverviewSizedItem>& items) {
    {
        OverviewItemFill fill(items);
        switch (category) {
        case OverviewCategory::appCaches:
            for (const auto& item : store.cacheItems())
                if (counts(item.safetyInfo))
                    for (const auto& location : item.locations()) fill.add(location.path.native(), location.sizeBytes);
            break;
        case OverviewCategory::devTools:
            for (const auto& tool : store.devTools())
                if (tool.isDetected && counts(tool.safetyInfo)) appendDevToolItems(tool, fill);
            for (const auto& device : store.simulatorDevices())
                if (counts(device.safetyInfo)) fill.add(device.folderURL.native(), device.sizeOnDisk.value_or(0));
            for (const auto& runtime : store.simulatorRuntimes())
                if (counts(runtime.safetyInfo)) fill.add(runtime.locationURL.native(), runtime.sizeBytes);
            for (const auto& group : store.projectGroups())
                for (const auto& artifact : group.artifacts)
                    if (counts(artifact.safetyInfo)) fill.add(artifact.path.native(), artifact.sizeBytes);
            break;
        case OverviewCategory::largeFiles:
            for (const auto& file : store.largeFiles()) fill.add(file.path.native(), file.sizeBytes);
            break;
        case OverviewCategory::apps: {
            const auto& footprints = store.appFootprintItemsByAppID();
            for (const auto& app : store.installedApps()) {
                const auto footprint = footprints.find(app.id());
                if (footprint == footprints.end()) {
                    fill.add(app.bundleURL.native(), app.bundleSizeBytes);
                    continue;
                }
                for (const auto& item : footprint->second) fill.add(item);
            }
            break;
        }
        case OverviewCategory::leftovers:
            for (const auto& leftover : store.orphanLeftovers()) fill.add(leftover.path.native(), leftover.sizeBytes);
            break;
        }
    }
    // Large files, apps and leftovers on another drive hold none of this
    // volume's space.
    if (category == OverviewCategory::largeFiles || category == OverviewCategory::apps ||
        category == OverviewCategory::leftovers)
        keepOverviewItemsOnThisDisk(items);
}

// Where a category's figure comes from in a phase: its live items written
// over the source's, its applicable record, or nothing.
void fillOverviewSource(const KestroStore& store, OverviewCategory category, OverviewCategoryPhase phase,
                        OverviewCategorySource& source) {
    std::optional<ScanRecord> record;
    bool live = false;
    switch (phase) {
    case Phase::needsAccess:
        break;
    case Phase::ready:
        live = true;
        break;
    case Phase::scanning:
        // The last recorded figure stays until the scan is done; without one
        // the growing rows show.
        record = store.applicableRecord(category);
        live = !record;
        break;
    case Phase::waiting:
    case Phase::notScanned:
        record = store.applicableRecord(category);
        break;
    }
    source.recordedBytes = 0;
    if (live) {
        source.kind = OverviewCategorySource::Kind::live;
        fillOverviewItems(store, category, source.items);
        return;
    }
    source.items.clear();
    source.kind = record ? OverviewCategorySource::Kind::recorded : OverviewCategorySource::Kind::none;
    if (record) source.recordedBytes = record->bytes;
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
    OverviewCategorySource source;
    fillOverviewSource(*this, category, phase, source);
    return source;
}

std::vector<OverviewSizedItem> KestroStore::overviewItems(OverviewCategory category) const {
    std::vector<OverviewSizedItem> items;
    fillOverviewItems(*this, category, items);
    return items;
}

std::vector<OverviewSizedItem> KestroStore::overviewItems(const std::vector<LargeFile>& files) {
    std::vector<OverviewSizedItem> items;
    items.reserve(files.size());
    for (const auto& file : files) items.emplace_back(file.path.string(), file.sizeBytes);
    return onThisDisk(std::move(items));
}

std::vector<OverviewSizedItem> KestroStore::onThisDisk(std::vector<OverviewSizedItem> items) {
    keepOverviewItemsOnThisDisk(items);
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

    // Large files, apps and leftovers are gathered every time, as the
    // volumes they lie on may have changed.
    auto& memo = OverviewSourceMemo::of(*this);
    for (size_t i = 0; i < allOverviewCategories.size(); ++i) {
        const auto category = allOverviewCategories[i];
        const bool reusable = category == OverviewCategory::appCaches || category == OverviewCategory::devTools;
        const bool live =
            key.phases[i] == Phase::ready || (key.phases[i] == Phase::scanning && !applicableRecord(category));
        if (reusable && live && memo.isCurrent(category)) continue;
        fillOverviewSource(*this, category, key.phases[i], memo.sources[category]);
        memo.noteGathered(category);
    }
    const auto& sources = memo.sources;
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
