/*
 * Turns live findings into records for the last-scan file and records back into findings, one
 * `saved` and `restored` pair a kind of row. `restoreLastScanRows` runs the restoring half over
 * the sections of a snapshot. For a whole file, `restoreLastScanFile` passes each stretch, on the
 * thread that read it, through preparation and restoring into a `RestoredGathering`, which joins
 * the stretches in file order, one thread joining at a time. Nothing is joined before the plan has
 * named that order, and the joined rows are taken only once decoding has returned.
 */
#include "Services/LastScan/SavedRows.h"

#include <cstdint>
#include <map>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

#include "Platform/ReferenceDate.h"
#include "Services/LastScan/LastScanStretches.h"
#include "Services/Developer/ArtifactKinds.h"
#include "Utilities/ConcurrentMap.h"
#include "Utilities/ParallelStretches.h"
#include "Utilities/Uuid.h"

namespace vantorel {
namespace {

double stored(Date date) {
    return secondsSinceReferenceDate(date);
}
// An absent date stays absent in both directions; only a present one that cannot be converted back
// becomes the distant past.
std::optional<double> stored(const std::optional<Date>& date) {
    return date ? std::optional(stored(*date)) : std::nullopt;
}
// A stored date no date can hold reads as the distant past.
Date date(double seconds) {
    return dateFromReferenceSeconds(seconds).value_or(distantPast());
}
std::optional<Date> date(const std::optional<double>& seconds) {
    return seconds ? std::optional(date(*seconds)) : std::nullopt;
}

ReinstallSafetyStatus reinstallSafety(const std::string& name) {
    return reinstallSafetyStatusFromRawValue(name).value_or(ReinstallSafetyStatus::notApplicable);
}
GitWorktreeStatus gitStatus(const std::string& name) {
    return gitWorktreeStatusFromRawValue(name).value_or(GitWorktreeStatus::unknown);
}

// A long section is restored in stretches on several threads, each taking
// its own saved rows.
template <typename Row, typename Restore>
auto restoredRows(SavedSection<Row>& section, Restore restore) {
    using Live = std::remove_cvref_t<decltype(*restore(std::move(section.rows.front())))>;
    // The ranges must not overlap, since the threads move rows out of the one shared list without
    // a lock. The caller passes only sections that have rows.
    const auto stretches = ParallelStretches::of(section.rows.size());
    auto parts = ConcurrentMap::values(stretches, ParallelStretches::width(stretches),
                                       [&](const ParallelStretches::Range& range) {
                                           std::vector<Live> part;
                                           // Room for the whole range, though `restore` may return
                                           // none for some rows and leave the part shorter.
                                           part.reserve(range.end - range.begin);
                                           for (auto i = range.begin; i < range.end; ++i)
                                               if (auto live = restore(std::move(section.rows[i])))
                                                   part.push_back(std::move(*live));
                                           return part;
                                       });
    // A stretch read on its own is one part already: moving it into a list
    // of its own would touch as much fresh memory again.
    if (parts.size() == 1) return std::move(parts.front());
    // The parts are joined in the order of their ranges, which keeps the rows in saved order. The
    // reservation is an upper bound, as dropped rows leave gaps that close here.
    std::vector<Live> rows;
    rows.reserve(section.rows.size());
    for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(rows));
    return rows;
}

// Fills the list from the section when it is asked for and present.
template <typename Row, typename List, typename Restore>
void restoreSection(LastScanRows& rows, const std::set<LastScanSection>& asked, LastScanSection name,
                    std::optional<SavedSection<Row>>& section, List& list, Restore restore) {
    // A section that is absent or not asked for gets no entry in `savedAt` either, so a missing
    // date tells it apart from a section that was saved empty.
    if (!section || !asked.contains(name)) return;
    if (!section->rows.empty()) list = restoredRows(*section, restore);
    rows.savedAt[name] = date(section->savedAt);
}

// Tens of megabytes of fresh rows are faulted in with one call instead of a
// page at a time as the rows are moved in.
template <typename Row>
void prefault(Row* rows, std::size_t count) {
    // Only whole pages inside the buffer are touched: the start is rounded up and the end down, so
    // neighbouring allocations are left out. With 4096-byte pages, a buffer from 5000 to 20000
    // gives 8192 to 16384, two pages. The rounding by mask relies on the page size being a power
    // of two.
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<uintptr_t>(rows) + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<uintptr_t>(rows + count) & ~(page - 1);
    // The result is ignored because this only saves time: where the kernel refuses the advice, the
    // pages are faulted in as the rows are written. A buffer without a whole page inside it is
    // skipped.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Wraps a row that cannot fail to restore, because `restoredRows` tests and dereferences what it
// gets for each row.
template <typename Value>
std::optional<Value> always(Value value) {
    return value;
}

}  // namespace

// The values are matched by position, here and in the way back below, so the order must follow the
// fields of the type being filled.
SavedSafety saved(const SafetyInfo& info) {
    return {info.level, info.headline, info.explanation, info.recoverySteps, info.reinstallCommand};
}

SafetyInfo restored(SavedSafety safety) {
    return {safety.level, std::move(safety.headline), std::move(safety.explanation), std::move(safety.recoverySteps),
            std::move(safety.reinstallCommand)};
}

SavedCacheItem saved(const CacheItem& item) {
    SavedCacheItem record;
    record.definitionKey = item.definitionKey();
    const auto& locations = item.locations();
    const auto& paths = item.standardizedPaths();
    // Stops at the shorter list, so no index runs past either: three folders with two paths save
    // the first two folders. An item without paths is saved with no folders at all.
    const auto count = std::min(locations.size(), paths.size());
    record.locations.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        record.locations.push_back({locations[i].path, paths[i], locations[i].sizeBytes,
                                    stored(locations[i].lastModified), locations[i].folderName});
    record.appName = item.appName;
    record.safety = saved(item.safetyInfo);
    record.reinstallSafety = std::string(rawValue(item.reinstallSafety));
    record.gitStatus = std::string(rawValue(item.gitStatus));
    return record;
}

std::optional<CacheItem> restored(SavedCacheItem item) {
    // A record without folders is dropped, which includes an item that was saved without
    // standardized paths.
    if (item.locations.empty()) return std::nullopt;
    std::vector<CacheLocation> locations;
    std::vector<std::string> paths;
    locations.reserve(item.locations.size());
    paths.reserve(item.locations.size());
    // Folders and paths are filled in the same pass, so position i of one list still belongs to
    // position i of the other when both are handed on.
    for (auto& location : item.locations) {
        locations.push_back({std::move(location.path), location.sizeBytes, date(location.lastModified),
                             std::move(location.folderName)});
        paths.push_back(std::move(location.standardizedPath));
    }
    return CacheItem::restoring(std::move(item.definitionKey), std::move(locations), std::move(paths),
                                std::move(item.appName), restored(std::move(item.safety)),
                                reinstallSafety(item.reinstallSafety), gitStatus(item.gitStatus));
}

SavedDevTool saved(const DevTool& tool) {
    return {tool.definitionKey,
            tool.toolName,
            tool.paths,
            tool.standardizedPaths,
            tool.sizeBytes,
            tool.pathSizeBytesByPath,
            stored(tool.lastModified),
            tool.isDetected,
            saved(tool.safetyInfo),
            std::string(rawValue(tool.reinstallSafety))};
}

std::optional<DevTool> restored(SavedDevTool tool) {
    // Each folder needs its standardized path at the same position; a record where the two lists
    // differ in length cannot be paired up and is dropped whole.
    if (tool.paths.empty() || tool.paths.size() != tool.standardizedPaths.size()) return std::nullopt;
    DevTool live;
    // The id is made from the key and the paths, so this must run before either is moved out of
    // the record.
    live.id = DevTool::makeID(tool.definitionKey, tool.standardizedPaths);
    live.definitionKey = std::move(tool.definitionKey);
    live.toolName = std::move(tool.toolName);
    live.paths = std::move(tool.paths);
    live.sizeBytes = tool.sizeBytes;
    live.pathSizeBytesByPath = std::move(tool.pathSizeBytesByPath);
    live.lastModified = date(tool.lastModified);
    live.isSelected = false;
    live.isDetected = tool.isDetected;
    live.safetyInfo = restored(std::move(tool.safety));
    live.reinstallSafety = reinstallSafety(tool.reinstallSafety);
    live.standardizedPaths = std::move(tool.standardizedPaths);
    // Built from the finding's own list, as the record's was moved away on the line before last;
    // it has to follow that move.
    live.placeHashes = PlaceHashes(live.standardizedPaths);
    return live;
}

std::optional<SavedSimulatorDevice> saved(const SimulatorDevice& device) {
    if (!isUuidString(device.id)) return std::nullopt;
    SavedSimulatorDevice record;
    record.id = device.id;
    // The id is saved in upper case whatever case the device gave: 'c' becomes 'c' - 'a' + 'A',
    // which is 'C', while digits and hyphens stay. A device given in lower case therefore comes
    // back with an upper-case id.
    for (char& c : record.id)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    record.deviceName = device.deviceName;
    record.runtimeVersion = device.runtimeVersion;
    record.isAvailable = device.isAvailable;
    record.lastBootedAt = stored(device.lastBootedAt);
    record.sizeOnDisk = device.sizeOnDisk;
    record.folderURL = device.folderURL;
    record.safety = saved(device.safetyInfo);
    return record;
}

SimulatorDevice restored(SavedSimulatorDevice device) {
    SimulatorDevice live;
    live.id = std::move(device.id);
    live.deviceName = std::move(device.deviceName);
    live.runtimeVersion = std::move(device.runtimeVersion);
    live.isAvailable = device.isAvailable;
    live.lastBootedAt = date(device.lastBootedAt);
    live.sizeOnDisk = device.sizeOnDisk;
    live.folderURL = std::move(device.folderURL);
    live.isSelected = false;
    live.safetyInfo = restored(std::move(device.safety));
    return live;
}

SavedSimulatorRuntime saved(const SimulatorRuntime& runtime) {
    SavedSimulatorRuntime record;
    record.id = runtime.id;
    record.runtimeIdentifier = runtime.runtimeIdentifier;
    record.platformName = runtime.platformName;
    record.version = runtime.version;
    record.build = runtime.build;
    record.kind = runtime.kind;
    record.state = runtime.state;
    record.sizeBytes = runtime.sizeBytes;
    record.lastUsedAt = stored(runtime.lastUsedAt);
    // An unknown count is left unset instead of being written as zero, and the way back keeps the
    // two apart as well.
    if (runtime.deviceCount) record.deviceCount = *runtime.deviceCount;
    record.locationURL = runtime.locationURL;
    record.safety = saved(runtime.safetyInfo);
    return record;
}

SimulatorRuntime restored(SavedSimulatorRuntime runtime) {
    SimulatorRuntime live;
    live.id = std::move(runtime.id);
    live.runtimeIdentifier = std::move(runtime.runtimeIdentifier);
    live.platformName = std::move(runtime.platformName);
    live.version = std::move(runtime.version);
    live.build = std::move(runtime.build);
    live.kind = std::move(runtime.kind);
    live.state = std::move(runtime.state);
    live.sizeBytes = runtime.sizeBytes;
    live.lastUsedAt = date(runtime.lastUsedAt);
    if (runtime.deviceCount) live.deviceCount = static_cast<int>(*runtime.deviceCount);
    live.locationURL = std::move(runtime.locationURL);
    live.safetyInfo = restored(std::move(runtime.safety));
    return live;
}

SavedProjectGroup saved(const ProjectGroup& group) {
    SavedProjectGroup record;
    record.displayName = group.displayName;
    record.rootPath = group.rootPath;
    // Types, kinds and statuses are saved by their raw values, so renaming one of those values
    // makes older records fall back or lose what they named.
    for (auto type : group.inferredTypes) record.inferredTypes.emplace_back(rawValue(type));
    for (const auto& artifact : group.artifacts) {
        SavedProjectGroup::Artifact saved;
        saved.kind = std::string(rawValue(artifact.kind));
        saved.path = artifact.path;
        saved.projectRoot = artifact.projectRoot;
        saved.sizeBytes = artifact.sizeBytes;
        saved.lastModified = stored(artifact.lastModified);
        // Qualified because the local record `saved` hides the function of that name inside this
        // loop.
        saved.safety = vantorel::saved(artifact.safetyInfo);
        saved.reinstallSafety = std::string(rawValue(artifact.reinstallSafety));
        saved.gitStatus = std::string(rawValue(artifact.gitStatus));
        // Saved by its case name, unlike the raw values around it, so it must be read back with
        // the lookup by case name.
        if (artifact.checkFirstReason) saved.checkFirstReason = std::string(caseName(*artifact.checkFirstReason));
        record.artifacts.push_back(std::move(saved));
    }
    return record;
}

std::optional<ProjectGroup> restored(SavedProjectGroup group) {
    ProjectGroup live;
    live.displayName = std::move(group.displayName);
    live.rootPath = std::move(group.rootPath);
    for (const auto& name : group.inferredTypes)
        if (auto type = projectTypeFromRawValue(name)) live.inferredTypes.push_back(*type);
    live.artifacts.reserve(group.artifacts.size());
    for (auto& saved : group.artifacts) {
        // An artifact whose kind the lookup does not accept is skipped on its own and the rest of
        // the group is kept. There is no fallback kind, as there is for the statuses below.
        const auto kind = deletableArtifactKindFromRawValue(saved.kind);
        if (!kind) continue;
        ProjectCacheArtifact artifact;
        artifact.kind = *kind;
        artifact.path = std::move(saved.path);
        artifact.projectRoot = std::move(saved.projectRoot);
        artifact.sizeBytes = saved.sizeBytes;
        artifact.lastModified = date(saved.lastModified);
        artifact.isSelected = false;
        artifact.safetyInfo = restored(std::move(saved.safety));
        artifact.reinstallSafety = reinstallSafety(saved.reinstallSafety);
        artifact.gitStatus = gitStatus(saved.gitStatus);
        if (saved.checkFirstReason)
            artifact.checkFirstReason = projectCheckFirstReasonFromCaseName(*saved.checkFirstReason);
        live.artifacts.push_back(std::move(artifact));
    }
    // A group that lost all its artifacts, or was saved without any, has nothing left to show and
    // is dropped.
    if (live.artifacts.empty()) return std::nullopt;
    // Works from the group itself, so it comes after the last artifact is in the list.
    live.hashArtifactPlaces();
    return live;
}

SavedInstalledApp saved(const InstalledApp& app, std::optional<int64_t> removableBytes) {
    SavedInstalledApp record;
    record.name = app.name;
    record.bundleURL = app.bundleURL;
    record.bundleID = app.bundleID;
    record.bundleSizeBytes = app.bundleSizeBytes;
    record.lastOpened = stored(app.lastOpened);
    // Token and prefix are written together or not at all, and `restored` asks for both before it
    // makes a cask; a record with just one of them comes back as an app without a cask.
    if (app.homebrewCask) {
        record.caskToken = app.homebrewCask->token;
        record.caskPrefix = app.homebrewCask->prefix;
    }
    record.removableBytes = removableBytes;
    return record;
}

InstalledApp restored(SavedInstalledApp app) {
    InstalledApp live;
    live.name = std::move(app.name);
    live.bundleURL = std::move(app.bundleURL);
    live.bundleID = std::move(app.bundleID);
    live.bundleSizeBytes = app.bundleSizeBytes;
    live.isRunning = false;
    live.lastOpened = date(app.lastOpened);
    if (app.caskToken && app.caskPrefix)
        live.homebrewCask = HomebrewCask{std::move(*app.caskToken), std::move(*app.caskPrefix)};
    return live;
}

SavedLeftover saved(const UninstallItem& item) {
    return {item.path,
            item.sizeBytes,
            std::string(rawValue(item.category)),
            saved(item.safetyInfo),
            std::string(rawValue(item.matchReason)),
            item.keptForApp,
            stored(item.lastModified),
            item.ownerBundleIDs};
}

std::optional<UninstallItem> restored(SavedLeftover leftover) {
    const auto category = uninstallCategory(leftover.category);
    const auto reason = matchReason(leftover.matchReason);
    // Neither value has a fallback, so a leftover is dropped when either name is unknown, while an
    // unreadable date still keeps its row.
    if (!category || !reason) return std::nullopt;
    UninstallItem live;
    live.path = std::move(leftover.path);
    live.sizeBytes = leftover.sizeBytes;
    live.category = *category;
    live.safetyInfo = restored(std::move(leftover.safety));
    live.matchReason = *reason;
    live.isSelected = false;
    live.keptForApp = std::move(leftover.keptForApp);
    live.lastModified = date(leftover.lastModified);
    live.ownerBundleIDs = std::move(leftover.ownerBundleIDs);
    return live;
}

LastScanRows restoreLastScanRows(LastScanSnapshot snapshot, const std::set<LastScanSection>& sections) {
    using S = LastScanSection;
    LastScanRows rows;
    // The removable bytes first: the apps' paths move into the rows below.
    if (snapshot.apps && sections.contains(S::apps))
        for (const auto& app : snapshot.apps->rows)
            if (app.removableBytes) rows.removableBytesByAppPath[app.bundleURL.string()] = *app.removableBytes;
    // `restored` is a set of overloads and cannot be passed by name, so these lambdas pick the
    // right one by row type. The first serves the kinds whose restoring may return none, the
    // second those that always yield a row.
    const auto restore = [](auto&& row) { return restored(std::move(row)); };
    const auto restoreAlways = [](auto&& row) { return always(restored(std::move(row))); };
    restoreSection(rows, sections, S::appCaches, snapshot.appCaches, rows.cacheItems, restore);
    restoreSection(rows, sections, S::devTools, snapshot.devTools, rows.devTools, restore);
    restoreSection(rows, sections, S::simulators, snapshot.simulators, rows.simulatorDevices, restoreAlways);
    restoreSection(rows, sections, S::runtimes, snapshot.runtimes, rows.simulatorRuntimes, restoreAlways);
    restoreSection(rows, sections, S::projects, snapshot.projects, rows.projectGroups, restore);
    restoreSection(rows, sections, S::apps, snapshot.apps, rows.installedApps, restoreAlways);
    restoreSection(rows, sections, S::leftovers, snapshot.leftovers, rows.orphanLeftovers, restore);
    return rows;
}

namespace {

// Calls `each(into's list, from's list)` for the list of every section.
template <typename From, typename Each>
void forEachList(LastScanRows& into, From& from, Each each) {
    // Both joining stretches and copying first rows go through this list, so a section missing
    // here would be lost from both. `From` is deduced, which lets one caller pass rows to move
    // from and the other pass const rows to copy.
    each(into.cacheItems, from.cacheItems);
    each(into.devTools, from.devTools);
    each(into.simulatorDevices, from.simulatorDevices);
    each(into.simulatorRuntimes, from.simulatorRuntimes);
    each(into.projectGroups, from.projectGroups);
    each(into.installedApps, from.installedApps);
    each(into.orphanLeftovers, from.orphanLeftovers);
}

}  // namespace

void appendRestoredRows(LastScanRows& rows, LastScanRows part) {
    forEachList(rows, part,
                [](auto& into, auto& from) { std::move(from.begin(), from.end(), std::back_inserter(into)); });
    // `insert` keeps a date that is already there; the stretches of one section all carry the same
    // save date, so it does not matter which one came first.
    rows.savedAt.insert(part.savedAt.begin(), part.savedAt.end());
    // In file order, so a later app of one path wins.
    for (auto& [path, bytes] : part.removableBytesByAppPath) rows.removableBytesByAppPath.insert_or_assign(path, bytes);
}

namespace {

// The restored stretches put together while later ones are still being
// read: each stretch moves into its section's list as soon as every stretch
// before it is in, and its own list is freed at once, so the memory it took
// serves the next stretch instead of fresh pages. One thread gathers at a
// time; the others leave their stretch and read on.
class RestoredGathering {
public:
    // The lists get their final room, faulted in at once.
    void plan(const StretchPlan& plan) {
        // Runs without the lock: until `orders_` is set below, `gather` has nothing to append, so
        // no other thread touches `rows_`. The counts are those of the file, so rows dropped later
        // leave spare room, and appending never has to move a list to a larger buffer and lose the
        // pages faulted in here.
        const auto reserve = [&](LastScanSection section, auto& list) {
            const auto count = plan.rowCounts[static_cast<std::size_t>(section)];
            if (!count || *count == 0) return;
            list.reserve(*count);
            prefault(list.data(), *count);
        };
        using S = LastScanSection;
        reserve(S::appCaches, rows_.cacheItems);
        reserve(S::devTools, rows_.devTools);
        reserve(S::simulators, rows_.simulatorDevices);
        reserve(S::runtimes, rows_.simulatorRuntimes);
        reserve(S::projects, rows_.projectGroups);
        reserve(S::apps, rows_.installedApps);
        reserve(S::leftovers, rows_.orphanLeftovers);
        std::unique_lock hold(lock_);
        // This opens the gate for appending, so it must follow the reservations. Stretches that
        // arrived before the plan have been waiting in the map, and the call below takes in those
        // that are next in line.
        orders_ = plan.orders;
        gather(hold);
    }

    void add(std::size_t order, LastScanRows part) {
        // The stretch goes into the map even when it is next in line, so that whichever thread is
        // gathering can find it. With orders 0, 5 and 9, stretch 5 arriving first waits; when 0
        // arrives, 0 and 5 are appended and gathering stops at 9.
        std::unique_lock hold(lock_);
        waiting_.emplace(order, std::move(part));
        gather(hold);
    }

    // Every stretch, once all have been added and gathered.
    LastScanRows finish() { return std::move(rows_); }

private:
    void gather(std::unique_lock<std::mutex>& hold) {
        // A thread that finds another gathering can leave at once: its stretch is already in the
        // map, and the gathering thread looks there again under the lock before it stops.
        if (gathering_) return;
        gathering_ = true;
        while (next_ < orders_.size()) {
            const auto found = waiting_.find(orders_[next_]);
            if (found == waiting_.end()) break;
            auto part = std::move(waiting_.extract(found).mapped());
            // Advanced before the lock is let go, together with taking the stretch out of the map,
            // so the shared state is consistent while the rows are moved.
            ++next_;
            // The slow part runs unlocked so that readers can go on leaving stretches;
            // `gathering_` stays true meanwhile and keeps other threads away from `rows_`.
            hold.unlock();
            append(std::move(part));
            hold.lock();
        }
        // Cleared under the same lock as the last look into the map, so a stretch added afterwards
        // finds no one gathering and is gathered by its own thread.
        gathering_ = false;
    }

    void append(LastScanRows part) { appendRestoredRows(rows_, std::move(part)); }

    // Guards the four fields below it, but not `rows_`.
    std::mutex lock_;
    // Empty until the plan arrives, which by itself holds back all appending.
    std::vector<std::size_t> orders_;
    std::map<std::size_t, LastScanRows> waiting_;
    // An index into `orders_`, not an order: the stretch at this position is the next to be
    // appended.
    std::size_t next_ = 0;
    bool gathering_ = false;
    // Touched only by the one thread gathering.
    LastScanRows rows_;
};

// A copy of the first `count` rows of every list, with the save dates and
// the removable bytes.
LastScanRows firstRowsOf(const LastScanRows& rows, std::size_t count) {
    LastScanRows first;
    // A list shorter than `count` is copied whole. The dates and removable bytes are not cut down,
    // so they may also cover apps beyond the copied rows.
    forEachList(first, rows, [&](auto& into, const auto& from) {
        into.assign(from.begin(), from.begin() + std::ptrdiff_t(std::min(count, from.size())));
    });
    first.savedAt = rows.savedAt;
    first.removableBytesByAppPath = rows.removableBytesByAppPath;
    return first;
}

}  // namespace

std::optional<RestoredLastScan> restoreLastScanFile(const std::filesystem::path& file,
                                                    const SavedRowsPreparation& prepare, bool* existed,
                                                    const FirstRowsConsumer& first) {
    static const std::set<LastScanSection> every(allLastScanSections.begin(), allLastScanSections.end());
    RestoredGathering gathering;
    const auto header = decodeLastScanFileInStretches(
        file,
        [&](std::size_t order, LastScanSnapshot stretch) {
            // Measured before preparation, which may drop rows and make a full stretch look like a
            // short section. The test of `first` is part of it, so the call further down has a
            // consumer.
            const bool opensLongSection =
                first && opensSection(order) && savedRowCount(stretch) == ParallelStretches::stretchLength;
            if (prepare) prepare(stretch);
            // Version and build are copied now, because the stretch is moved into the restoring on
            // the next line.
            RestoredLastScan part{stretch.version, stretch.appBuild, {}};
            auto rows = restoreLastScanRows(std::move(stretch), every);
            if (opensLongSection) {
                // Copied, not moved, since the same rows still go into the gathering below. If
                // preparation or restoring left fewer than 256 rows, say 100, the consumer gets
                // those 100.
                part.rows = firstRowsOf(rows, firstScreenfulLength);
                first(std::move(part));
            }
            gathering.add(order, std::move(rows));
        },
        [&](const StretchPlan& plan) { gathering.plan(plan); }, existed);
    // Stretches already gathered are thrown away with the local gathering, though `first` may have
    // been called by now.
    if (!header) return std::nullopt;
    return RestoredLastScan{header->version, header->appBuild, gathering.finish()};
}

}  // namespace vantorel
