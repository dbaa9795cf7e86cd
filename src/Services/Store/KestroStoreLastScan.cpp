#include "Services/Store/KestroStore.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "Platform/PlatformRoots.h"
#include "Platform/ReferenceDate.h"
#include "Services/LastScan/SavedRows.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Services/Store/ScanFlows.h"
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
    snapshot.removeRows([&](const std::filesystem::path& url) { return paths.contains(url.native()); });
}

// What the load prepares off the main thread: the rows of every section of
// a readable file, so the main thread only publishes.
struct PreparedLastScan {
    bool found = false;
    LastScanRows rows;
};

// Publishes the prepared rows as the store stands now: sections rebuilt
// meanwhile get none, paths forgotten meanwhile stay gone, and a section
// without rows has no age.
void publishRestoredRows(KestroStore& store, PreparedLastScan& prepared, std::size_t forgottenBefore) {
    const auto& state = store.unpublished();
    if (state.lastScanForgottenPaths.size() != forgottenBefore) {
        const auto& forgotten = state.lastScanForgottenPaths;
        KestroStore::removeGoneRows(prepared.rows,
                                    [&](const std::filesystem::path& url) { return forgotten.contains(url.native()); });
    }
    auto& rows = prepared.rows;
    for (auto section : state.lastScanSavable) {
        rows.clear(section);
        if (section == LastScanSection::apps) rows.removableBytesByAppPath.clear();
    }
    for (auto section : allLastScanSections)
        if (rows.isEmpty(section)) rows.savedAt.erase(section);
    store.setLastScanRows(std::move(rows));
    for (auto section : allLastScanSections) store.confirmLastScanRows(section);
}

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
    auto job = QtConcurrent::run(
        [file = lastScanStore_, access, home, runtimes = std::move(runtimes), forgotten = std::move(forgotten)] {
            auto prepared = std::make_shared<PreparedLastScan>();
            // Every save and forget handed over before the load has reached
            // the file; one handed over later replaces it by a rename, and the
            // bytes being read stay as they were.
            file->flush();
            // Each stretch of saved rows is judged on the thread that read
            // it, with a readability check of its own.
            auto restored = restoreLastScanFile(file->fileURL(), [&](LastScanSnapshot& stretch) {
                stretch = *readableLastScan(std::move(stretch), access, home, runtimes);
                removePaths(stretch, forgotten);
            });
            if (!restored) return prepared;
            if (restored->version != LastScanSnapshot::currentVersion || restored->appBuild != file->appBuild()) {
                // Another build's file: the store's own load deletes it
                // unless a save replaced it meanwhile.
                file->load();
                return prepared;
            }
            prepared->found = true;
            prepared->rows = std::move(restored->rows);
            return prepared;
        });
    auto prepared = co_await job;
    if (!self || !prepared->found) co_return;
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
    snapshot->removeRows([&](const std::filesystem::path& url) {
        return check.contains(url) || !check.isReadable(url) || ExcludedPathsStore::isExcluded(url);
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
    auto rows = lastScanRows();
    for (auto section : sections) rows.clear(section);
    if (rows != lastScanRows()) setLastScanRows(std::move(rows));
    if (!savable) return;
    const bool appsFinished = std::find(sections.begin(), sections.end(), LastScanSection::apps) != sections.end();
    if (appsFinished && !lastScanRows().removableBytesByAppPath.empty()) {
        auto emptied = lastScanRows();
        emptied.removableBytesByAppPath.clear();
        setLastScanRows(std::move(emptied));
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
    lastScanStore_->save(sections, makeLastScanSnapshot(sections));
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
    LastScanSnapshot snapshot;
    snapshot.appBuild = LastScanSnapshot::currentAppBuild();
    const auto now = Clock::shared()->now();
    const auto savedAt = [&](LastScanSection section) {
        const auto found = state_.lastScanFinishedAt.find(section);
        return secondsSinceReferenceDate(found == state_.lastScanFinishedAt.end() ? now : found->second);
    };
    const auto section = [&](LastScanSection name, auto& member, const auto& rows, auto convert) {
        if (!sections.contains(name)) return;
        auto& saved = member.emplace();
        saved.savedAt = savedAt(name);
        saved.rows.reserve(rows.size());
        for (const auto& row : rows)
            if (auto record = convert(row)) saved.rows.push_back(std::move(*record));
    };
    const auto always = [](const auto& row) { return std::optional(saved(row)); };
    section(LastScanSection::appCaches, snapshot.appCaches, cacheItems(), always);
    section(LastScanSection::devTools, snapshot.devTools, devTools(),
            [](const DevTool& tool) { return tool.isDetected ? std::optional(saved(tool)) : std::nullopt; });
    section(LastScanSection::simulators, snapshot.simulators, simulatorDevices(),
            [](const SimulatorDevice& device) { return saved(device); });
    section(LastScanSection::runtimes, snapshot.runtimes, simulatorRuntimes(), always);
    section(LastScanSection::projects, snapshot.projects, projectGroups(), always);
    section(LastScanSection::apps, snapshot.apps, installedApps(), [&](const InstalledApp& app) {
        const auto removable = removableBytesByAppID().find(app.id());
        return std::optional(saved(app, removable == removableBytesByAppID().end()
                                            ? std::nullopt
                                            : std::optional<int64_t>(removable->second)));
    });
    section(LastScanSection::leftovers, snapshot.leftovers, orphanLeftovers(), always);
    return snapshot;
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
