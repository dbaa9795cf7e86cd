#include "Services/Store/KestroStore.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <span>

#include "Models/OverviewClaimLedger.h"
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
    // Takes over an item gathered before; `from` keeps the storage the
    // slot held, for the next fill over its vector.
    void take(OverviewSizedItem& from) {
        auto& item = next();
        item.path.swap(from.path);
        item.bytes = from.bytes;
    }
    size_t size() const { return used_; }
    const OverviewSizedItem& last() const { return items_[used_ - 1]; }
    void dropLast() { --used_; }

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

// Which paths lie on the home folder's volume, for a mount table and home
// folder, as `onThisDisk` answers. A path in normal form is on it when it
// lies under the home folder's mount point and under no mount point deeper
// than that one, which needs no copy of the path or of a mount; any other
// path asks the mount table.
struct OverviewOnThisDisk {
    std::optional<std::vector<Volumes::Mount>> mounts;  // none: unreadable, and every path is kept
    std::optional<Volumes::Mount> home;                 // none: no path is on it
    std::vector<std::string> deeper;

    OverviewOnThisDisk() = default;
    OverviewOnThisDisk(std::optional<std::vector<Volumes::Mount>> table, const std::string& homeFolder)
        : mounts(std::move(table)) {
        if (!mounts) return;
        home = Volumes::holding(homeFolder, *mounts);
        if (!home) return;
        for (const auto& mount : *mounts)
            if (mount.point.size() > home->point.size() && isOverviewPathSameOrInside(mount.point, home->point))
                deeper.push_back(mount.point);
    }

    bool keeps(const std::string& path) const {
        if (!mounts) return true;
        if (!home) return false;
        if (!isOverviewNormalPath(path)) {
            const auto mount = Volumes::holding(path, *mounts);
            return mount && mount->point == home->point;
        }
        if (!isOverviewPathSameOrInside(path, home->point)) return false;
        return std::none_of(deeper.begin(), deeper.end(),
                            [&](const std::string& point) { return isOverviewPathSameOrInside(path, point); });
    }

    bool operator==(const OverviewOnThisDisk&) const = default;
};

// Drops the items not on the home folder's volume.
void keepOverviewItemsOnThisDisk(std::vector<OverviewSizedItem>& items) {
    if (items.empty()) return;
    const OverviewOnThisDisk disk(Volumes::current(), PlatformRoots::current().home.string());
    std::erase_if(items, [&](const OverviewSizedItem& item) { return !disk.keeps(item.path); });
}

// The result lists the live items of the junk and developer categories come
// from, a row's items after the items of the rows before it, and the lists
// in claim order.
enum class OverviewRowList { cacheItems, devTools, simulatorDevices, simulatorRuntimes, projectGroups, largeFiles };
constexpr size_t overviewRowListCount = 6;
constexpr OverviewRowList overviewCacheLists[] = {OverviewRowList::cacheItems};
constexpr OverviewRowList overviewDeveloperLists[] = {OverviewRowList::devTools, OverviewRowList::simulatorDevices,
                                                      OverviewRowList::simulatorRuntimes,
                                                      OverviewRowList::projectGroups};
constexpr OverviewRowList overviewLargeFileLists[] = {OverviewRowList::largeFiles};

std::span<const OverviewRowList> overviewRowListsOf(OverviewCategory category) {
    if (category == OverviewCategory::appCaches) return overviewCacheLists;
    if (category == OverviewCategory::devTools) return overviewDeveloperLists;
    if (category == OverviewCategory::largeFiles) return overviewLargeFileLists;
    return {};
}

size_t overviewRowCount(const KestroStore& store, OverviewRowList list) {
    switch (list) {
    case OverviewRowList::cacheItems:
        return store.cacheItems().size();
    case OverviewRowList::devTools:
        return store.devTools().size();
    case OverviewRowList::simulatorDevices:
        return store.simulatorDevices().size();
    case OverviewRowList::simulatorRuntimes:
        return store.simulatorRuntimes().size();
    case OverviewRowList::projectGroups:
        return store.projectGroups().size();
    case OverviewRowList::largeFiles:
        return store.largeFiles().size();
    }
    return 0;
}

// The items one row offers: rows whose safety is unknown offer none, and a
// large file on another drive than `disk`'s holds none of its space.
void appendOverviewRow(const KestroStore& store, OverviewRowList list, size_t row, OverviewItemFill& fill,
                       const OverviewOnThisDisk& disk) {
    switch (list) {
    case OverviewRowList::cacheItems: {
        const auto& item = store.cacheItems()[row];
        if (counts(item.safetyInfo))
            for (const auto& location : item.locations()) fill.add(location.path.native(), location.sizeBytes);
        break;
    }
    case OverviewRowList::devTools: {
        const auto& tool = store.devTools()[row];
        if (tool.isDetected && counts(tool.safetyInfo)) appendDevToolItems(tool, fill);
        break;
    }
    case OverviewRowList::simulatorDevices: {
        const auto& device = store.simulatorDevices()[row];
        if (counts(device.safetyInfo)) fill.add(device.folderURL.native(), device.sizeOnDisk.value_or(0));
        break;
    }
    case OverviewRowList::simulatorRuntimes: {
        const auto& runtime = store.simulatorRuntimes()[row];
        if (counts(runtime.safetyInfo)) fill.add(runtime.locationURL.native(), runtime.sizeBytes);
        break;
    }
    case OverviewRowList::projectGroups:
        for (const auto& artifact : store.projectGroups()[row].artifacts)
            if (counts(artifact.safetyInfo)) fill.add(artifact.path.native(), artifact.sizeBytes);
        break;
    case OverviewRowList::largeFiles: {
        const auto& file = store.largeFiles()[row];
        fill.add(file.path.native(), file.sizeBytes);
        if (!disk.keeps(fill.last().path)) fill.dropLast();
        break;
    }
    }
}

// Where each row's items lie in its category's items as last gathered,
// kept up to date from the list's model, which announces every row that
// arrives, leaves or changes. A publication of a scan adds or changes a
// few rows of a long list: only those are read again, and the items of the
// rows before the first of them stay where they are.
struct OverviewRowSpan {
    size_t from = 0;
    size_t count = 0;
    bool stale = true;     // arrived or changed since: read it again
    bool changed = false;  // stale for a change to a row gathered before
};

struct OverviewListSpans {
    std::vector<OverviewRowSpan> rows;
    // Whether `rows` describe the items; else the next gathering reads
    // every row.
    bool valid = false;
    // The store's category-inputs revision when the list was last assigned.
    // The list is assigned before its model is told: until the store moves
    // the revision on, the model may not show the new rows yet.
    int assignedAtInputs = -1;
    // Whether rows left since the last gathering.
    bool removed = false;

    void follow(QAbstractItemModel& model, QObject& context) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context,
                         [this](const QModelIndex& parent, int first, int last) {
                             if (!valid || parent.isValid()) return;
                             if (first < 0 || last < first || size_t(first) > rows.size()) {
                                 valid = false;
                                 return;
                             }
                             rows.insert(rows.begin() + first, size_t(last - first + 1), OverviewRowSpan{});
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context,
                         [this](const QModelIndex& parent, int first, int last) {
                             if (!valid || parent.isValid()) return;
                             if (first < 0 || last < first || size_t(last) >= rows.size()) {
                                 valid = false;
                                 return;
                             }
                             rows.erase(rows.begin() + first, rows.begin() + last + 1);
                             removed = true;
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             if (!valid) return;
                             const int first = topLeft.row();
                             const int last = bottomRight.row();
                             if (first < 0 || last < first || size_t(last) >= rows.size()) {
                                 valid = false;
                                 return;
                             }
                             for (int row = first; row <= last; ++row) {
                                 auto& span = rows[size_t(row)];
                                 span.changed = span.changed || !span.stale;
                                 span.stale = true;
                             }
                         });
        const auto forget = [this] { valid = false; };
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context, forget);
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &context, forget);
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &context, forget);
    }
};

// The sources of the store's last breakdown, kept beside the store for its
// life. During a scan the breakdown is built again for every publication,
// and a publication changes one list: the live items of the junk and
// developer categories are gathered again only when one of their lists was
// assigned since, and then only for the rows that changed; the other
// sources' items are written over in place.
class OverviewSourceMemo : public QObject {
public:
    explicit OverviewSourceMemo(KestroStore& store) : QObject(&store), store_(store) {
        const auto assigned = [this](OverviewCategory category, OverviewRowList list) {
            return [this, category, list] {
                ++listRevisions_[category];
                spansOf(list).assignedAtInputs = store_.unpublished().categoryInputsRevision;
            };
        };
        connect(&store, &KestroStore::cacheItemsChanged, this,
                assigned(OverviewCategory::appCaches, OverviewRowList::cacheItems));
        connect(&store, &KestroStore::devToolsChanged, this,
                assigned(OverviewCategory::devTools, OverviewRowList::devTools));
        connect(&store, &KestroStore::projectGroupsChanged, this,
                assigned(OverviewCategory::devTools, OverviewRowList::projectGroups));
        connect(&store, &KestroStore::simulatorDevicesChanged, this,
                assigned(OverviewCategory::devTools, OverviewRowList::simulatorDevices));
        connect(&store, &KestroStore::simulatorRuntimesChanged, this,
                assigned(OverviewCategory::devTools, OverviewRowList::simulatorRuntimes));
        connect(&store, &KestroStore::largeFilesChanged, this,
                assigned(OverviewCategory::largeFiles, OverviewRowList::largeFiles));
        spansOf(OverviewRowList::cacheItems).follow(*store.cacheItemModel(), *this);
        spansOf(OverviewRowList::devTools).follow(*store.devToolModel(), *this);
        spansOf(OverviewRowList::simulatorDevices).follow(*store.simulatorDeviceModel(), *this);
        spansOf(OverviewRowList::simulatorRuntimes).follow(*store.simulatorRuntimeModel(), *this);
        spansOf(OverviewRowList::projectGroups).follow(*store.projectGroupModel(), *this);
        spansOf(OverviewRowList::largeFiles).follow(*store.largeFileModel(), *this);
    }
    ~OverviewSourceMemo() override {
        if (tableWatch_ >= 0) ::close(tableWatch_);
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

    // The live source of a category drawn from result lists: read again
    // only where the lists' models announced a change since the last time.
    // Answers where items were added among those gathered before, if that
    // is all that changed.
    OverviewClaimLedger::Added gatherLive(OverviewCategory category) {
        auto& source = sources[category];
        const auto lists = overviewRowListsOf(category);
        const int inputs = store_.unpublished().categoryInputsRevision;
        bool settled = true;
        bool known = source.kind == OverviewCategorySource::Kind::live;
        for (const auto list : lists) {
            const auto& spans = spansOf(list);
            settled = settled && spans.assignedAtInputs != inputs;
            known = known && spans.valid && spans.rows.size() == overviewRowCount(store_, list);
        }
        source.kind = OverviewCategorySource::Kind::live;
        source.recordedBytes = 0;
        OverviewClaimLedger::Added added;
        if (!(known && settled && gatherChanged(lists, source.items, added))) {
            gatherWhole(lists, source.items, settled);
            added.reset();
        }
        gatheredAt_[category] = listRevisions_[category];
        return added;
    }

    // Reads the mount table again when it may have changed, so that the
    // large files gathered before are kept only while the volumes they lie
    // on stay as they were. The system's table announces each change to a
    // reader holding it open; any other table (a test's, a file on disk) is
    // read again when its status changes: reading a file on a busy disk
    // from the main thread could wait on the disk at every breakdown.
    void refreshDisk() {
        const auto& roots = PlatformRoots::current();
        const std::string& table = roots.mountInfo.native();
        const std::string home = roots.home.string();
        bool reread = table != watchedTable_ || home != watchedHome_;
        if (!reread && tableWatch_ >= 0) {
            pollfd watch{tableWatch_, POLLPRI, 0};
            reread = ::poll(&watch, 1, 0) != 0;
        } else if (!reread) {
            reread = table.starts_with("/proc/") || stampOf(table) != tableStamp_;
        }
        if (!reread) return;
        if (tableWatch_ >= 0 && table != watchedTable_) {
            ::close(tableWatch_);
            tableWatch_ = -1;
        }
        watchedTable_ = table;
        watchedHome_ = home;
        // Opened before the table is read, so a change after the reading is
        // announced.
        if (tableWatch_ < 0 && table.starts_with("/proc/")) tableWatch_ = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
        // Taken before the table is read, so a change during the reading is
        // read next time.
        tableStamp_ = tableWatch_ < 0 ? stampOf(table) : TableStamp{};
        OverviewOnThisDisk disk(Volumes::readTable(roots.mountInfo), home);
        if (disk == disk_) return;
        disk_ = std::move(disk);
        ++listRevisions_[OverviewCategory::largeFiles];
        spansOf(OverviewRowList::largeFiles).valid = false;
    }

    // A source filled some other way: the spans no longer describe it.
    // Answers, for a live one, where items were added at the end of those
    // filled before, if that is all that changed.
    OverviewClaimLedger::Added filledOtherwise(OverviewCategory category) {
        for (const auto list : overviewRowListsOf(category)) spansOf(list).valid = false;
        const auto& source = sources[category];
        auto& before = filledBefore_[category];
        if (source.kind != OverviewCategorySource::Kind::live) {
            gatheredAt_.erase(category);
            before.clear();
            return std::nullopt;
        }
        gatheredAt_[category] = listRevisions_[category];
        const auto same = std::mismatch(before.begin(), before.end(), source.items.begin(), source.items.end());
        OverviewClaimLedger::Added added;
        if (same.first == before.end()) {
            added.emplace();
            if (before.size() < source.items.size()) added->emplace_back(before.size(), source.items.size());
        }
        before.resize(size_t(same.first - before.begin()));
        before.insert(before.end(), same.second, source.items.end());
        return added;
    }

    std::map<OverviewCategory, OverviewCategorySource> sources;
    // The claims of the last breakdown, kept for the next.
    OverviewClaimLedger ledger;

private:
    OverviewListSpans& spansOf(OverviewRowList list) { return spans_[size_t(list)]; }

    // Reads every row. The spans it leaves describe the items only when the
    // models already show the lists.
    void gatherWhole(std::span<const OverviewRowList> lists, std::vector<OverviewSizedItem>& items, bool settled) {
        OverviewItemFill fill(items);
        for (const auto list : lists) {
            auto& spans = spansOf(list);
            spans.rows.resize(overviewRowCount(store_, list));
            for (size_t row = 0; row < spans.rows.size(); ++row) {
                const size_t from = fill.size();
                appendOverviewRow(store_, list, row, fill, disk_);
                spans.rows[row] = {from, fill.size() - from, false};
            }
            spans.valid = settled;
            spans.removed = false;
        }
    }

    // Keeps the items of the rows up to the first that arrived, changed or
    // moved, and rebuilds the rest behind them, reading only the rows that
    // arrived or changed. False, with nothing changed, when the spans
    // cannot describe the items.
    // `added` tells where rows that arrived put their items, unless rows
    // also changed or left.
    bool gatherChanged(std::span<const OverviewRowList> lists, std::vector<OverviewSizedItem>& items,
                       OverviewClaimLedger::Added& added) {
        size_t kept = 0;
        size_t firstList = lists.size();
        size_t firstRow = 0;
        for (size_t l = 0; l < lists.size() && firstList == lists.size(); ++l) {
            const auto& rows = spansOf(lists[l]).rows;
            for (size_t row = 0; row < rows.size(); ++row) {
                if (rows[row].stale || rows[row].from != kept) {
                    firstList = l;
                    firstRow = row;
                    break;
                }
                kept += rows[row].count;
            }
        }
        if (kept > items.size()) return false;
        // Every row after the first change that is still as gathered must
        // find its items after the kept ones, in order.
        size_t end = kept;
        for (size_t l = firstList; l < lists.size(); ++l) {
            const auto& rows = spansOf(lists[l]).rows;
            for (size_t row = l == firstList ? firstRow : 0; row < rows.size(); ++row) {
                if (rows[row].stale) continue;
                if (rows[row].from < end || rows[row].from + rows[row].count > items.size()) return false;
                end = rows[row].from + rows[row].count;
            }
        }
        added.emplace();
        for (const auto list : lists)
            if (spansOf(list).removed) added.reset();
        {
            OverviewItemFill tail(spare_);
            for (size_t l = firstList; l < lists.size(); ++l) {
                auto& rows = spansOf(lists[l]).rows;
                for (size_t row = l == firstList ? firstRow : 0; row < rows.size(); ++row) {
                    auto& span = rows[row];
                    const size_t from = kept + tail.size();
                    if (span.stale)
                        appendOverviewRow(store_, lists[l], row, tail, disk_);
                    else
                        for (size_t k = span.from; k < span.from + span.count; ++k) tail.take(items[k]);
                    const size_t to = kept + tail.size();
                    if (span.stale && added) {
                        if (span.changed)
                            added.reset();
                        else if (to > from && !added->empty() && added->back().second == from)
                            added->back().second = to;
                        else if (to > from)
                            added->emplace_back(from, to);
                    }
                    span = {from, to - from, false, false};
                }
            }
        }
        for (const auto list : lists) spansOf(list).removed = false;
        items.resize(kept + spare_.size());
        for (size_t k = 0; k < spare_.size(); ++k) {
            items[kept + k].path.swap(spare_[k].path);
            items[kept + k].bytes = spare_[k].bytes;
        }
        return true;
    }

    KestroStore& store_;
    std::array<OverviewListSpans, overviewRowListCount> spans_;
    // The rebuilt rest of a category's items on its way into place; its
    // strings keep their storage for the next time.
    std::vector<OverviewSizedItem> spare_;
    std::map<OverviewCategory, int> gatheredAt_;
    // The items of the live sources filled otherwise, as last filled.
    std::map<OverviewCategory, std::vector<OverviewSizedItem>> filledBefore_;
    std::map<OverviewCategory, int> listRevisions_;
    // The volumes large files are kept on, and the table they were read
    // from, held open where it announces its changes.
    OverviewOnThisDisk disk_;
    // What a table file's status says of its content: any write changes
    // its change time, a replacement its inode.
    struct TableStamp {
        ino_t inode = 0;
        off_t size = -1;
        timespec changed{};
        bool operator==(const TableStamp& other) const {
            return inode == other.inode && size == other.size && changed.tv_sec == other.changed.tv_sec &&
                   changed.tv_nsec == other.changed.tv_nsec;
        }
    };
    static TableStamp stampOf(const std::string& table) {
        struct stat status {};
        if (::stat(table.c_str(), &status) != 0) return {};
        return {status.st_ino, status.st_size, status.st_ctim};
    }

    int tableWatch_ = -1;
    std::string watchedTable_;
    std::string watchedHome_;
    TableStamp tableStamp_;
};

// The sized paths behind a category's live figure, written over `items`.
void fillOverviewItems(const KestroStore& store, OverviewCategory category, std::vector<OverviewSizedItem>& items) {
    {
        OverviewItemFill fill(items);
        switch (category) {
        case OverviewCategory::appCaches:
        case OverviewCategory::devTools:
            for (const auto list : overviewRowListsOf(category))
                for (size_t row = 0, rows = overviewRowCount(store, list); row < rows; ++row)
                    appendOverviewRow(store, list, row, fill, {});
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
    // A large-files record made under another size or age filter still
    // stands for the last scan: the new filter applies from the next scan,
    // which replaces the record. Until then its figures show as recorded.
    return found->second;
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

    // Apps and leftovers are gathered every time, as the volumes they lie on
    // may have changed; large files only when they or the volumes changed.
    auto& memo = OverviewSourceMemo::of(*this);
    memo.refreshDisk();
    OverviewClaimLedger::Changes changes;
    for (size_t i = 0; i < allOverviewCategories.size(); ++i) {
        const auto category = allOverviewCategories[i];
        const bool reusable = category == OverviewCategory::appCaches || category == OverviewCategory::devTools ||
                              category == OverviewCategory::largeFiles;
        const bool live =
            key.phases[i] == Phase::ready || (key.phases[i] == Phase::scanning && !applicableRecord(category));
        if (reusable && live) {
            if (memo.isCurrent(category))
                changes[i].emplace();
            else
                changes[i] = memo.gatherLive(category);
            continue;
        }
        fillOverviewSource(*this, category, key.phases[i], memo.sources[category]);
        changes[i] = memo.filledOtherwise(category);
    }
    // A publication of a scan mostly adds items: only those are claimed.
    OverviewBreakdown breakdown = memo.ledger.build(totalBytes, freeBytes, memo.sources, changes);
    cache.emplace(std::move(key), breakdown);
    return breakdown;
}

int KestroStore::overviewWholeClaims() {
    return OverviewSourceMemo::of(*this).ledger.wholeClaims();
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
