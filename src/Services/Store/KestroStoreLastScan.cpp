#include "Services/Store/KestroStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "Platform/PlatformRoots.h"
#include "Platform/ReferenceDate.h"
#include "Services/LastScan/SavedRowKeys.h"
#include "Services/LastScan/SavedRows.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Services/Store/ScanFlows.h"
#include "Services/Store/TakenResult.h"
#include "Services/Verdicts/ExcludedPathsStore.h"

// The last scan beside the live results: the saved rows restored at launch,
// the marks that decide which live lists may be saved, the delayed write and
// the two waits for the end of the process.
//
// A section is written only when its live list was rebuilt completely in
// this run (savable) and changed since its last hand-over (dirty), so a
// half-built list never replaces what the file holds. The first change
// after a write opens a half-second window; everything that changes inside
// it goes out in one snapshot at its end.
namespace vantorel {

namespace {

constexpr double lastScanWriteDelaySeconds = 0.5;

void removePaths(LastScanSnapshot& snapshot, const std::set<std::string>& paths) {
    if (paths.empty()) return;
    snapshot.removeRows([&](const std::string& url) { return paths.contains(url); });
}

// What the load prepares off the main thread: the rows of every section of
// a readable file, so the main thread only publishes.
struct PreparedLastScan {
    bool found = false;
    LastScanRows rows;
    // Made beside the rows, so a removal never has to read every row.
    std::shared_ptr<SavedRowKeys> keys;
};

// Publishes the prepared rows as the store stands now: sections rebuilt
// meanwhile get none, paths forgotten meanwhile stay gone, and a section
// without rows has no age.
void publishRestoredRows(KestroStore& store, PreparedLastScan& prepared, std::size_t forgottenBefore) {
    auto& state = store.unpublished();
    if (state.lastScanForgottenPaths.size() != forgottenBefore) {
        const auto& forgotten = state.lastScanForgottenPaths;
        KestroStore::removeGoneRows(prepared.rows,
                                    [&](const std::filesystem::path& url) { return forgotten.contains(url.native()); });
        // Rare: the keys are made again by nobody, and removals read the rows.
        prepared.keys.reset();
    }
    auto& rows = prepared.rows;
    for (auto section : state.lastScanSavable) {
        rows.clear(section);
        if (prepared.keys) prepared.keys->clear(section);
        if (section == LastScanSection::apps) rows.removableBytesByAppPath.clear();
    }
    for (auto section : allLastScanSections)
        if (rows.isEmpty(section)) rows.savedAt.erase(section);
    store.setLastScanRows(std::move(rows));
    state.savedRowKeys = std::move(prepared.keys);
    state.savedRowKeysRevision = state.lastScanRowsRevision;
    for (auto section : allLastScanSections) store.confirmLastScanRows(section);
}

// Adds a long section's first screenful to the saved rows shown, as the
// whole will show it: nothing for a section rebuilt meanwhile, no path
// forgotten meanwhile, no age without rows. Saved apps wait for the whole,
// so the suites are worked out once. The rows join where they stand: the
// whole replaces them soon after.
void showFirstRows(KestroStore& store, LastScanRows part, std::size_t forgottenBefore) {
    const auto& state = store.unpublished();
    part.clear(LastScanSection::apps);
    part.removableBytesByAppPath.clear();
    if (state.lastScanForgottenPaths.size() != forgottenBefore) {
        const auto& forgotten = state.lastScanForgottenPaths;
        KestroStore::removeGoneRows(part,
                                    [&](const std::filesystem::path& url) { return forgotten.contains(url.native()); });
    }
    for (auto section : state.lastScanSavable) part.clear(section);
    for (auto section : allLastScanSections)
        if (part.isEmpty(section)) part.savedAt.erase(section);
    if (part.savedAt.empty()) return;
    std::vector<LastScanSection> sections;
    for (const auto& [section, date] : part.savedAt) sections.push_back(section);
    store.setLastScanRowsInPlace([&](LastScanRows& rows) {
        appendRestoredRows(rows, std::move(part));
        return true;
    });
    for (auto section : sections) store.confirmLastScanRows(section);
}

// When each section's list was last rebuilt completely, as saved dates; a
// section without one is stamped with the time its rows were taken.
struct SavedDates {
    double now = 0;
    std::map<LastScanSection, double> finishedAt;

    static SavedDates of(const KestroStore& store) {
        SavedDates dates;
        dates.now = secondsSinceReferenceDate(Clock::shared()->now());
        for (const auto& [section, date] : store.unpublished().lastScanFinishedAt)
            dates.finishedAt[section] = secondsSinceReferenceDate(date);
        return dates;
    }
    double operator()(LastScanSection section) const {
        const auto found = finishedAt.find(section);
        return found == finishedAt.end() ? now : found->second;
    }
};

// The snapshot of the sections made from `lists`: the store itself, or a
// copy of its lists (`SavedLists`).
template <typename Lists>
LastScanSnapshot snapshotOf(const Lists& lists, const std::set<LastScanSection>& sections, const SavedDates& dates) {
    LastScanSnapshot snapshot;
    snapshot.appBuild = LastScanSnapshot::currentAppBuild();
    const auto section = [&](LastScanSection name, auto& member, const auto& rows, auto convert) {
        if (!sections.contains(name)) return;
        auto& saved = member.emplace();
        saved.savedAt = dates(name);
        saved.rows.reserve(rows.size());
        for (const auto& row : rows)
            if (auto record = convert(row)) saved.rows.push_back(std::move(*record));
    };
    const auto always = [](const auto& row) { return std::optional(saved(row)); };
    using S = LastScanSection;
    section(S::appCaches, snapshot.appCaches, lists.cacheItems(), always);
    section(S::devTools, snapshot.devTools, lists.devTools(),
            [](const DevTool& tool) { return tool.isDetected ? std::optional(saved(tool)) : std::nullopt; });
    section(S::simulators, snapshot.simulators, lists.simulatorDevices(),
            [](const SimulatorDevice& device) { return saved(device); });
    section(S::runtimes, snapshot.runtimes, lists.simulatorRuntimes(), always);
    section(S::projects, snapshot.projects, lists.projectGroups(), always);
    const auto& removableBytes = lists.removableBytesByAppID();
    section(S::apps, snapshot.apps, lists.installedApps(), [&](const InstalledApp& app) {
        const auto removable = removableBytes.find(app.id());
        return std::optional(
            saved(app, removable == removableBytes.end() ? std::nullopt : std::optional<int64_t>(removable->second)));
    });
    section(S::leftovers, snapshot.leftovers, lists.orphanLeftovers(), always);
    return snapshot;
}

// The live lists of the sections to save, as they stand. The store keeps
// each list behind a shared pointer, so taking them costs the main thread
// nothing however long they are; making the records of a large scan does
// cost, so the file store's queue makes them.
class SavedLists {
public:
    SavedLists(const KestroStore& store, const std::set<LastScanSection>& sections)
        : sections_(sections), dates_(SavedDates::of(store)) {
        using S = LastScanSection;
        if (sections.contains(S::appCaches)) cacheItems_ = store.cacheItemsShared();
        if (sections.contains(S::devTools)) devTools_ = store.devToolsShared();
        if (sections.contains(S::simulators)) simulatorDevices_ = store.simulatorDevicesShared();
        if (sections.contains(S::runtimes)) simulatorRuntimes_ = store.simulatorRuntimesShared();
        if (sections.contains(S::projects)) projectGroups_ = store.projectGroupsShared();
        if (sections.contains(S::apps)) {
            installedApps_ = store.installedAppsShared();
            removableBytesByAppID_ = store.removableBytesByAppIDShared();
        }
        if (sections.contains(S::leftovers)) orphanLeftovers_ = store.orphanLeftoversShared();
    }

    LastScanSnapshot snapshot() const { return snapshotOf(*this, sections_, dates_); }

    const KestroStore::CacheItems& cacheItems() const { return orEmpty(cacheItems_); }
    const KestroStore::DevTools& devTools() const { return orEmpty(devTools_); }
    const KestroStore::SimulatorDevices& simulatorDevices() const { return orEmpty(simulatorDevices_); }
    const KestroStore::SimulatorRuntimes& simulatorRuntimes() const { return orEmpty(simulatorRuntimes_); }
    const KestroStore::ProjectGroups& projectGroups() const { return orEmpty(projectGroups_); }
    const KestroStore::InstalledApps& installedApps() const { return orEmpty(installedApps_); }
    const KestroStore::BytesByID& removableBytesByAppID() const { return orEmpty(removableBytesByAppID_); }
    const KestroStore::UninstallItems& orphanLeftovers() const { return orEmpty(orphanLeftovers_); }

private:
    // A section not saved has no list; its rows are never read.
    template <typename List>
    static const List& orEmpty(const std::shared_ptr<const List>& list) {
        static const List none;
        return list ? *list : none;
    }

    std::set<LastScanSection> sections_;
    SavedDates dates_;
    std::shared_ptr<const KestroStore::CacheItems> cacheItems_;
    std::shared_ptr<const KestroStore::DevTools> devTools_;
    std::shared_ptr<const KestroStore::SimulatorDevices> simulatorDevices_;
    std::shared_ptr<const KestroStore::SimulatorRuntimes> simulatorRuntimes_;
    std::shared_ptr<const KestroStore::ProjectGroups> projectGroups_;
    std::shared_ptr<const KestroStore::InstalledApps> installedApps_;
    std::shared_ptr<const KestroStore::BytesByID> removableBytesByAppID_;
    std::shared_ptr<const KestroStore::UninstallItems> orphanLeftovers_;
};

}  // namespace

// ---- Restoring ------------------------------------------------------------------

QCoro::Task<> KestroStore::loadLastScan() {
    if (!lastScanStore_) co_return;
    refreshPermission();
    const auto access = hasFullDiskAccess() ? ScanAccess::full : ScanAccess::limited;
    auto forgotten = state_.lastScanForgottenPaths;
    const auto forgottenBefore = forgotten.size();
    QPointer<KestroStore> self(this);
    // Reading, decoding, resolving links and building the rows all happen
    // off the main thread, stretch by stretch on several threads; the window
    // stays responsive however big the file.
    // Handed back behind a pointer, so the rows are not copied on their way.
    // The job is made before the await: temporaries inside an awaited
    // expression are destroyed twice by this compiler.
    const auto home = PlatformRoots::current().home;
    auto runtimes = excludedSimulatorRuntimes();
    // A long file's first screenful is shown while the rest is read; the
    // whole replaces it, and whatever comes after the whole is too late.
    // Both are published on the main thread only.
    struct Showing {
        bool first = false;
        bool whole = false;
    };
    auto showing = std::make_shared<Showing>();
    const auto showFirst = [self, forgottenBefore, showing,
                            appBuild = lastScanStore_->appBuild()](RestoredLastScan first) {
        if (first.version != LastScanSnapshot::currentVersion || first.appBuild != appBuild) return;
        auto rows = std::make_shared<LastScanRows>(std::move(first.rows));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, forgottenBefore, showing, rows] {
                if (!self || showing->whole) return;
                showing->first = true;
                showFirstRows(*self, std::move(*rows), forgottenBefore);
            },
            Qt::QueuedConnection);
    };
    auto job = takenResult(QtConcurrent::run([file = lastScanStore_, access, home, runtimes = std::move(runtimes),
                                              forgotten = std::move(forgotten), showFirst] {
        auto prepared = std::make_shared<PreparedLastScan>();
        // Every save and forget handed over before the load has reached
        // the file; one handed over later replaces it by a rename, and the
        // bytes being read stay as they were.
        file->flush();
        // Each stretch of saved rows is judged on the thread that read
        // it, with a readability check of its own.
        auto restored = restoreLastScanFile(
            file->fileURL(),
            [&](LastScanSnapshot& stretch) {
                stretch = *readableLastScan(std::move(stretch), access, home, runtimes);
                removePaths(stretch, forgotten);
            },
            nullptr, showFirst);
        if (!restored) return prepared;
        if (restored->version != LastScanSnapshot::currentVersion || restored->appBuild != file->appBuild()) {
            // Another build's file: the store's own load deletes it
            // unless a save replaced it meanwhile.
            file->load();
            return prepared;
        }
        prepared->found = true;
        prepared->rows = std::move(restored->rows);
        prepared->keys = std::make_shared<SavedRowKeys>(SavedRowKeys::of(prepared->rows));
        return prepared;
    }));
    auto prepared = co_await job;
    if (!self) co_return;
    showing->whole = true;
    if (!prepared->found) {
        // A file found unreadable after its first screenful was shown takes
        // it back: a damaged file shows no rows.
        if (showing->first) self->setLastScanRows({});
        co_return;
    }
    if (showing->first) {
        // The first screenful is freed off the main thread rather than by
        // the publication that replaces it; nobody sees the rows empty, as
        // the whole follows at once.
        auto early = std::make_shared<LastScanRows>();
        self->setLastScanRowsInPlace([&](LastScanRows& rows) {
            std::swap(*early, rows);
            return false;
        });
        releaseOnPool(std::move(early));
    }
    publishRestoredRows(*self, *prepared, forgottenBefore);
    // Whatever publishing left behind (rows of sections rebuilt meanwhile)
    // is freed off the main thread.
    releaseOnPool(std::move(prepared));
}

std::optional<LastScanSnapshot> KestroStore::readableLastScan(std::optional<LastScanSnapshot> snapshot,
                                                              ScanAccess access, const std::filesystem::path& home,
                                                              const ExcludedRuntimes& excludedRuntimes) {
    if (!snapshot) return std::nullopt;
    const ProtectedLocations::ReadabilityCheck check(access, home);
    snapshot->removeRows([&](const std::string& url) {
        return check.contains(url) || !check.isReadable(url) || ExcludedPathsStore::isPathTextExcluded(url);
    });
    if (snapshot->runtimes && !excludedRuntimes.empty())
        std::erase_if(snapshot->runtimes->rows, [&](const SavedSimulatorRuntime& runtime) {
            return isRuntimeExcluded(excludedRuntimes, runtime.id, runtime.build);
        });
    return snapshot;
}

// ---- Saved rows beside the live lists -----------------------------------------------

void KestroStore::lastScanListsStarted(const std::vector<LastScanSection>& sections) {
    for (auto section : sections) state_.lastScanSavable.erase(section);
}

void KestroStore::lastScanListsFinished(const std::vector<LastScanSection>& sections, bool savable) {
    // The saved rows are changed where they stand: a copy of a large last
    // scan would hold the window at the end of every scan. The in-place
    // change hides the previous saved apps from the observer, so their
    // leaving is told here.
    const bool savedAppsGo = std::find(sections.begin(), sections.end(), LastScanSection::apps) != sections.end() &&
                             !lastScanRows().installedApps.empty();
    auto* keys = trustedSavedRowKeys();
    setLastScanRowsInPlace([&](LastScanRows& rows) {
        bool changed = false;
        for (auto section : sections) {
            if (keys) keys->clear(section);
            if (rows.isEmpty(section) && !rows.savedAt.contains(section)) continue;
            rows.clear(section);
            changed = true;
        }
        return changed;
    });
    keepSavedRowKeys(keys);
    if (savedAppsGo) appSuiteInputsDidChange();
    if (!savable) return;
    const bool appsFinished = std::find(sections.begin(), sections.end(), LastScanSection::apps) != sections.end();
    if (appsFinished && !lastScanRows().removableBytesByAppPath.empty()) {
        keys = trustedSavedRowKeys();
        setLastScanRowsInPlace([](LastScanRows& rows) {
            rows.removableBytesByAppPath.clear();
            return true;
        });
        keepSavedRowKeys(keys);
    }
    const auto now = Clock::shared()->now();
    for (auto section : sections) {
        state_.lastScanSavable.insert(section);
        state_.lastScanFinishedAt[section] = now;
        state_.lastScanDirty.insert(section);
    }
    scheduleLastScanWrite();
}

// ---- Writing ----------------------------------------------------------------------

void KestroStore::scheduleLastScanWrite() {
    if (isUninstallingKestro()) return;
    if (state_.lastScanWriteTask) return;
    const auto& dirty = state_.lastScanDirty;
    if (std::none_of(dirty.begin(), dirty.end(),
                     [&](LastScanSection section) { return state_.lastScanSavable.contains(section); }))
        return;
    QPointer<KestroStore> self(this);
    auto write = std::make_shared<FlowTask>();
    state_.lastScanWriteTask = write;
    flowTimers_->after(lastScanWriteDelaySeconds, [self, write] {
        // Whoever cancelled the write cleared the handle; a newer write may
        // hold it by now.
        if (!self || write->isCancelled()) return;
        self->state_.lastScanWriteTask = nullptr;
        self->writeLastScanNow();
    });
}

void KestroStore::writeLastScanNow() {
    if (isUninstallingKestro()) return;
    std::set<LastScanSection> sections;
    for (auto section : state_.lastScanDirty)
        if (state_.lastScanSavable.contains(section)) sections.insert(section);
    for (auto section : sections) state_.lastScanDirty.erase(section);
    if (sections.empty() || !lastScanStore_) return;
    // The lists are taken as they stand now; their records are made on the
    // file store's queue.
    lastScanStore_->save(sections,
                         [lists = std::make_shared<const SavedLists>(*this, sections)] { return lists->snapshot(); });
    ++state_.lastScanWriteCount;
}

void KestroStore::holdLastScanWrites() {
    if (auto pending = std::exchange(state_.lastScanWriteTask, nullptr)) pending->cancel();
    if (lastScanStore_) lastScanStore_->flush();
}

void KestroStore::flushLastScanWrites() {
    if (auto pending = std::exchange(state_.lastScanWriteTask, nullptr)) pending->cancel();
    writeLastScanNow();
    if (lastScanStore_) lastScanStore_->flush();
}

void KestroStore::selfUninstallRunningChanged(bool running) {
    if (running) {
        setIsUninstallingKestro(true);
        stopScans();
        holdLastScanWrites();
    } else {
        setIsUninstallingKestro(false);
        startLaunchScans();
    }
}

LastScanSnapshot KestroStore::makeLastScanSnapshot(const std::set<LastScanSection>& sections) const {
    return snapshotOf(*this, sections, SavedDates::of(*this));
}

// ---- The last large-file scan -------------------------------------------------------

bool KestroStore::isAwaitingFirstLargeFileScan() const {
    if (!largeFiles().empty()) return false;
    return !hasSessionResults(ScanStep::largeFiles);
}

std::optional<KestroStore::LargeFilesLastScan> KestroStore::largeFilesLastScan() const {
    if (!largeFiles().empty() || !isAwaitingFirstLargeFileScan()) return std::nullopt;
    const auto record = applicableRecord(OverviewCategory::largeFiles);
    if (!record || record->count < 1 || !record->largeFileCategories) return std::nullopt;
    LargeFilesLastScan last{record->count, record->bytes, record->completedAt, {}};
    for (const auto& total : *record->largeFileCategories) {
        const auto category = largeFileCategoryFromRawValue(total.category);
        if (category && total.count > 0) last.kinds.push_back({*category, total.count});
    }
    if (last.kinds.empty()) return std::nullopt;
    return last;
}

}  // namespace vantorel
