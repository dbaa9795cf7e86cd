#include <unistd.h>

#include <QPointer>
#include <qcoro/qcorotimer.h>

#include "Platform/RunningApps.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Apps/DriveAppMemory.h"
#include "Services/Apps/HomebrewCaskCatalog.h"
#include "Services/Apps/LinuxApps.h"
#include "Services/Deletion/State/DeletionSession.h"
#include "Services/Store/CleaningFlowSupport.h"
#include "Services/Store/KestroStore.h"
#include "Services/Store/UninstallRunTexts.h"
#include "Utilities/ByteCount.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

// One confirmed uninstall plan, carried out on the main thread: apps that
// are about to lose files they use are asked to quit, casks go through
// Homebrew when the user chose it, other bundles to the Trash in one call,
// then the leftovers of every app whose bundle is gone (or was not picked),
// checked once more against the apps that stay. An app whose bundle stayed
// keeps everything and is held for a retry. Whatever happened is one
// recorded cleanup.
namespace vantorel {

namespace fs = std::filesystem;

struct KestroStore::UninstallRun {
    using Job = std::pair<InstalledApp, std::vector<UninstallItem>>;
    struct BundleEntry {
        InstalledApp app;
        UninstallItem bundle;
        std::vector<UninstallItem> leftovers;
        std::string bundlePath() const { return standardizedPath(bundle.path); }
    };
    struct Fallback {
        std::string name;
        std::string bundlePath;
        HomebrewFallbackReason reason;
    };

    std::map<std::string, HomebrewCask> casks;
    std::vector<InstalledApp> stillOpen;
    std::vector<Job> proceeding;
    std::vector<BundleEntry> bundleEntries;
    std::vector<Job> leftoverOnly;
    std::vector<BundleEntry> trashBundles;
    std::vector<Fallback> fallbacks;
    std::set<std::string> removedBundlePaths;
    // Flatpaks that flatpak did not remove: they stay installed and listed
    // with their data, reported as failed with flatpak's reason, and are not
    // held for a retry through the Trash.
    std::set<std::string> keptFlatpaks;
    std::vector<std::pair<BundleEntry, std::string>> keptFlatpakReasons;
    std::vector<DeletedItem> homebrewDeleted;
    int64_t bytesRemovedDirectly = 0;
    std::vector<std::string> notes;
    std::optional<DeletionReport> bundleReport;
    bool bundleDeletionThrew = false;
    std::vector<BundleEntry> held;
    // Linux apps replaced or reinstalled since the scan: not the app the
    // plan measured, so nothing of them is touched.
    std::vector<BundleEntry> changedSinceScan;
    std::vector<Job> leftoverJobs;
    InstalledApps remaining;
    std::vector<CleanFailureItem> keptFailures;

    std::shared_ptr<DeletionProgressBuffer> buffer = std::make_shared<DeletionProgressBuffer>();
    DeletionProgressHandler progress = DeletionProgressBuffer::feeding(buffer);
    SessionHandle session;
    std::unique_ptr<DeletionProgressPoller> poller;
};

namespace {

bool isBundle(const UninstallItem& item) {
    return item.category == UninstallCategory::bundle;
}

}  // namespace

void KestroStore::adoptUninstallRunDependencies(Dependencies& dependencies) {
    packageManagerUninstall_ = std::move(dependencies.packageManagerUninstall);
    noteRemovalByKestro_ = std::move(dependencies.noteRemovalByKestro);
    otherCopyExists_ = std::move(dependencies.otherCopyExists);
    folderIsWritable_ = std::move(dependencies.folderIsWritable);
    commandLineToolSafeguards_ = std::move(dependencies.commandLineToolSafeguards);
    if (!cleaning_.uninstallRetries) {
        // The store finishes its own held uninstalls and installer leftovers.
        class StoreRetries final : public UninstallRetryService {
        public:
            explicit StoreRetries(KestroStore* store) : store_(store) {}
            QCoro::Task<std::optional<int64_t>> retryInstallLeftoverFailures(
                std::vector<CleanFailureItem> items, std::shared_ptr<DeletionSession> session) override {
                if (!store_) co_return std::nullopt;
                auto retry = store_->retryInstallLeftoverFailures(std::move(items), std::move(session));
                co_return co_await std::move(retry);
            }
            QCoro::Task<std::optional<int64_t>> completeLockedUninstall(
                CleanFailureItem item, std::shared_ptr<DeletionSession> session) override {
                if (!store_) co_return std::nullopt;
                auto completion = store_->completeLockedUninstall(std::move(item), std::move(session));
                co_return co_await std::move(completion);
            }
            QCoro::Task<bool> leftoverIsClaimedNow(fs::path url) override {
                if (!store_) co_return false;
                auto check = store_->leftoverIsClaimedNow(std::move(url));
                co_return co_await std::move(check);
            }

        private:
            QPointer<KestroStore> store_;
        };
        cleaning_.uninstallRetries = std::make_shared<StoreRetries>(this);
    }
}

void KestroStore::noteRemovalByKestro(const std::vector<fs::path>& urls) const {
    if (noteRemovalByKestro_ && !urls.empty()) noteRemovalByKestro_(urls);
}

bool KestroStore::pathNeedsPrivilege(const fs::path& url) const {
    const auto folder = fs::path(standardizedPath(url)).parent_path();
    if (folderIsWritable_) return !folderIsWritable_(folder);
    return ::access(folder.c_str(), W_OK) != 0;
}

bool KestroStore::mayGoThroughHelper(const UninstallItem& leftover) const {
    // The helper moves as root: only a leftover tied to the app by its own
    // identifier or group may go that way, never a match by name alone.
    return isHighConfidence(leftover.matchReason) && pathNeedsPrivilege(leftover.path);
}

CleanFailureItem KestroStore::keptSharedFailure(const UninstallItem& item, const InstalledApp& otherApp) {
    CleanFailureItem failure;
    failure.id = makeUuidString();
    failure.path = item.path.string();
    failure.displayName = otherApp.name + " " + vantorel::displayName(item.category, item.path);
    failure.reason = CleanFailureReason::keptForOtherApp;
    failure.sizeBytes = item.sizeBytes;
    failure.route = DeletionRoute::cache();
    return failure;
}

QCoro::Task<bool> KestroStore::quitRunningApp(InstalledApp app) {
    // Without an identifier the app cannot tell it is being asked.
    if (!app.bundleID || app.bundleID->empty()) co_return true;
    const auto apps = runningApps_ ? runningApps_ : RunningApps::shared();
    const std::string bundle = app.id();
    const auto copies = apps->copiesRunningFrom(bundle);
    if (copies.empty()) co_return true;

    QPointer<KestroStore> alive(this);
    auto asking = CleaningFlow::offMainThread([apps, copies] {
        for (const auto pid : copies) apps->requestQuit(pid);
        return true;
    });
    co_await std::move(asking);
    for (int check = 0; check < quitChecks; ++check) {
        if (!alive) co_return false;
        if (apps->copiesRunningFrom(bundle).empty()) co_return true;
        if (cleaning_.sleep) {
            auto pause = cleaning_.sleep(quitCheckPause);
            co_await std::move(pause);
        } else {
            co_await QCoro::sleepFor(quitCheckPause);
        }
    }
    co_return alive && apps->copiesRunningFrom(bundle).empty();
}

QCoro::Task<> KestroStore::confirmUninstallPlan(UninstallPlan plan) {
    setUninstallPlan(std::nullopt);
    auto running = performUninstallPlan(std::move(plan));
    co_await std::move(running);
}

QCoro::Task<> KestroStore::performUninstallPlan(UninstallPlan plan) {
    std::vector<UninstallRun::Job> work;
    for (const auto& appPlan : plan.apps)
        if (auto selected = appPlan.selectedItems(); !selected.empty())
            work.emplace_back(appPlan.app, std::move(selected));
    if (work.empty()) co_return;
    if (!claimConfirmedCleanOrExplain()) co_return;

    auto run = std::make_shared<UninstallRun>();
    for (const auto& appPlan : plan.apps)
        if (auto cask = appPlan.homebrewCask()) run->casks.emplace(appPlan.id(), *cask);
    setIsDeleting(true);
    QPointer<KestroStore> alive(this);

    // Every app whose files are about to go is asked to quit, not only one
    // losing its bundle: leftovers moved from under a running app are its
    // live data. An app that stays open keeps everything.
    for (auto& job : work) {
        auto quitting = quitRunningApp(job.first);
        const bool quit = co_await std::move(quitting);
        if (!alive) co_return;
        if (quit)
            run->proceeding.push_back(std::move(job));
        else
            run->stillOpen.push_back(job.first);
    }
    if (run->proceeding.empty()) {
        setManualDeletionSession(nullptr);
        setErrorMessage(UninstallRunTexts::stillOpenMessage(run->stillOpen));
        setIsDeleting(false);
        co_return;
    }

    for (const auto& [app, items] : run->proceeding) {
        const auto bundle = std::find_if(items.begin(), items.end(), isBundle);
        if (bundle == items.end()) {
            run->leftoverOnly.emplace_back(app, items);
            continue;
        }
        UninstallRun::BundleEntry entry{app, *bundle, {}};
        for (const auto& item : items)
            if (!isBundle(item)) entry.leftovers.push_back(item);
        run->bundleEntries.push_back(std::move(entry));
    }

    // A Linux app replaced or reinstalled since the scan is not the app the
    // plan measured: it stays with everything of it. A check that could not
    // finish leaves every app it was to check alone.
    std::vector<InstalledApp> linuxApps;
    for (const auto& entry : run->bundleEntries)
        if (entry.app.linuxInstall) linuxApps.push_back(entry.app);
    if (!linuxApps.empty()) {
        auto checking = CleaningFlow::offMainThread([linuxApps] {
            std::set<std::string> changed;
            for (const auto& app : linuxApps)
                if (LinuxApps::changedSinceListed(app)) changed.insert(app.id());
            return changed;
        });
        auto checked = co_await std::move(checking);
        if (!alive) co_return;
        if (!checked) {
            checked.emplace();
            for (const auto& app : linuxApps) checked->insert(app.id());
        }
        std::erase_if(run->bundleEntries, [&](const UninstallRun::BundleEntry& entry) {
            if (!checked->contains(entry.app.id())) return false;
            run->changedSinceScan.push_back(entry);
            return true;
        });
    }

    std::set<std::string> counted;
    int64_t totalBytes = 0;
    int totalItems = 0;
    for (const auto& [app, items] : run->proceeding)
        for (const auto& item : items)
            if (counted.insert(item.id()).second) {
                totalBytes = ByteCount::sum(totalBytes, item.sizeBytes);
                ++totalItems;
            }
    run->session = std::make_shared<DeletionSession>(totalBytes, totalItems, CleaningFlow::now());
    setManualDeletionSession(run->session);
    run->poller = run->session->pollProgress(run->buffer);
    setErrorMessage(std::nullopt);

    for (const auto& entry : run->bundleEntries)
        if (!run->casks.contains(entry.app.id()) && !LinuxApps::flatpakUninstallTool(entry.app))
            run->trashBundles.push_back(entry);

    auto homebrew = removeThroughHomebrew(*run);
    co_await std::move(homebrew);
    if (!alive) co_return;
    auto flatpak = removeThroughFlatpak(*run);
    co_await std::move(flatpak);
    if (!alive) co_return;

    if (!run->trashBundles.empty()) {
        std::vector<fs::path> urls;
        FileDeleter::NameMap names;
        FileDeleter::SizeMap sizes;
        FileDeleter::PathSet bundlePaths;
        for (const auto& entry : run->trashBundles) {
            urls.push_back(entry.bundle.path);
            const auto path = entry.bundlePath();
            names[path] = entry.app.name;
            sizes[path] = entry.bundle.sizeBytes;
            bundlePaths.insert(path);
        }
        noteRemovalByKestro(urls);
        auto deleter = cleaningDeleter();
        auto deleting =
            CleaningFlow::offMainThread([deleter, urls, names, sizes, bundlePaths, progress = run->progress] {
                return deleter->deleteUninstallItems(urls, names, sizes, bundlePaths, bundlePaths, progress);
            });
        run->bundleReport = co_await std::move(deleting);
        if (!alive) co_return;
        // A deletion that failed as a whole holds its apps; what Homebrew
        // already removed is still recorded below.
        run->bundleDeletionThrew = !run->bundleReport;
        if (run->bundleReport)
            for (const auto& item : run->bundleReport->deletedItems)
                run->removedBundlePaths.insert(standardizedPath(item.path));
    }

    for (const auto& fallback : run->fallbacks)
        run->notes.push_back(UninstallRunTexts::homebrewFallbackNote(
            fallback.name, fallback.reason, run->removedBundlePaths.contains(fallback.bundlePath)));

    run->leftoverJobs = run->leftoverOnly;
    for (const auto& entry : run->bundleEntries) {
        if (run->removedBundlePaths.contains(entry.bundlePath())) {
            if (!entry.leftovers.empty()) run->leftoverJobs.emplace_back(entry.app, entry.leftovers);
        } else if (!run->keptFlatpaks.contains(entry.bundlePath())) {
            run->held.push_back(entry);
        }
    }
    for (const auto& entry : run->held) {
        std::erase_if(pendingLockedUninstalls_,
                      [&](const PendingLockedUninstall& pending) { return pending.bundlePath() == entry.app.id(); });
        std::vector<UninstallItem> items{entry.bundle};
        items.insert(items.end(), entry.leftovers.begin(), entry.leftovers.end());
        pendingLockedUninstalls_.push_back({entry.app, std::move(items)});
    }
    for (const auto& app : installedApps())
        if (!run->removedBundlePaths.contains(app.id())) run->remaining.push_back(app);

    std::optional<DeletionReport> leftoverReport;
    if (!run->leftoverJobs.empty()) {
        auto phase = runLeftoverPhase(*run);
        leftoverReport = co_await std::move(phase);
        if (!alive) co_return;
    }
    finishUninstallRun(*run, std::move(leftoverReport));
}

QCoro::Task<> KestroStore::removeThroughHomebrew(UninstallRun& run) {
    if (run.casks.empty()) co_return;
    QPointer<KestroStore> alive(this);
    auto listing = CleaningFlow::offMainThread(
        [prefixes = homebrewPrefixes_] { return HomebrewCaskCatalog::installedCasks(prefixes); });
    const auto installed = (co_await std::move(listing)).value_or(std::map<std::string, HomebrewCask>{});
    if (!alive) co_return;
    const auto home = appScanner_->places().home;

    for (const auto& entry : run.bundleEntries) {
        const auto cask = run.casks.find(entry.app.id());
        if (cask == run.casks.end()) continue;
        const auto path = entry.bundlePath();
        const auto listed = installed.find(path);
        const auto fallBack = [&](HomebrewFallbackReason reason) {
            run.fallbacks.push_back({entry.app.name, path, std::move(reason)});
            run.trashBundles.push_back(entry);
        };
        if (listed == installed.end() || !(listed->second == cask->second)) {
            fallBack(HomebrewFallbackReason::of(HomebrewFallbackReason::Kind::notListed));
            continue;
        }

        noteRemovalByKestro({entry.bundle.path});
        run.buffer->ingest(DeletionProgressEvent::itemStarted(entry.app.name));
        const auto tool = HomebrewCaskCatalog::uninstallTool(cask->second, entry.bundle.path, home);
        using Kind = PackageManagerUninstaller::Outcome::Kind;
        auto outcome = PackageManagerUninstaller::Outcome::of(Kind::managerMissing);
        if (packageManagerUninstall_) {
            auto uninstalling = packageManagerUninstall_(tool);
            outcome = co_await std::move(uninstalling);
        }
        if (!alive) co_return;
        const bool bundleOnDisk = FileDeleter::stillOnDisk(path);

        const auto recordRemoval = [&] {
            run.homebrewDeleted.push_back(DeletedItem::make(path, entry.bundle.sizeBytes, entry.app.name, false));
            run.bytesRemovedDirectly = ByteCount::sum(run.bytesRemovedDirectly, entry.bundle.sizeBytes);
            run.removedBundlePaths.insert(path);
            run.buffer->ingest(DeletionProgressEvent::itemFinished(entry.bundle.sizeBytes));
        };
        switch (outcome.kind) {
        case Kind::removed:
            recordRemoval();
            if (homebrewCleanup_) {
                auto cleanup = homebrewCleanup_(cask->second);
                co_await std::move(cleanup);
            }
            break;
        case Kind::gone:
            run.removedBundlePaths.insert(path);
            run.buffer->ingest(DeletionProgressEvent::itemFinished(entry.bundle.sizeBytes));
            break;
        case Kind::failed:
            if (bundleOnDisk) {
                fallBack(HomebrewFallbackReason::refused(outcome.text));
            } else {
                recordRemoval();
                if (homebrewCleanup_) {
                    auto cleanup = homebrewCleanup_(cask->second);
                    co_await std::move(cleanup);
                }
                run.notes.push_back(UninstallRunTexts::homebrewProblemNote(entry.app.name, outcome.text));
            }
            break;
        case Kind::refused:
            // Nothing ran: the cask's name failed the check. The Trash takes it.
            fallBack(
                HomebrewFallbackReason::refused(UninstallRunTexts::refusedNameMessage(PackageManager::homebrewCask)));
            break;
        case Kind::stillPresent:
            fallBack(HomebrewFallbackReason::of(HomebrewFallbackReason::Kind::stillPresent));
            break;
        case Kind::managerMissing:
            fallBack(HomebrewFallbackReason::of(HomebrewFallbackReason::Kind::managerMissing));
            break;
        }
        if (!alive) co_return;
    }
}

QCoro::Task<> KestroStore::removeThroughFlatpak(UninstallRun& run) {
    QPointer<KestroStore> alive(this);
    for (const auto& entry : run.bundleEntries) {
        const auto tool = LinuxApps::flatpakUninstallTool(entry.app);
        if (!tool) continue;
        const auto path = entry.bundlePath();
        noteRemovalByKestro({entry.bundle.path});
        run.buffer->ingest(DeletionProgressEvent::itemStarted(entry.app.name));
        using Kind = PackageManagerUninstaller::Outcome::Kind;
        auto outcome = PackageManagerUninstaller::Outcome::of(Kind::managerMissing);
        if (packageManagerUninstall_) {
            auto uninstalling = packageManagerUninstall_(*tool);
            outcome = co_await std::move(uninstalling);
        }
        if (!alive) co_return;
        run.buffer->ingest(DeletionProgressEvent::itemFinished(entry.bundle.sizeBytes));
        if (outcome.kind == Kind::removed) {
            run.homebrewDeleted.push_back(DeletedItem::make(path, entry.bundle.sizeBytes, entry.app.name, false));
            run.bytesRemovedDirectly = ByteCount::sum(run.bytesRemovedDirectly, entry.bundle.sizeBytes);
        }
        if (outcome.kind == Kind::removed || outcome.kind == Kind::gone) {
            run.removedBundlePaths.insert(path);
            continue;
        }
        run.keptFlatpaks.insert(path);
        run.keptFlatpakReasons.emplace_back(entry, UninstallRunTexts::flatpakKeptNote(entry.app.name, outcome));
    }
}

QCoro::Task<std::optional<DeletionReport>> KestroStore::runLeftoverPhase(UninstallRun& run) {
    QPointer<KestroStore> alive(this);
    std::vector<UninstallItem> all;
    for (const auto& [app, leftovers] : run.leftoverJobs) all.insert(all.end(), leftovers.begin(), leftovers.end());
    auto gathering =
        CleaningFlow::offMainThread([remaining = run.remaining, all, handoff = appScanner_->places().handoffRoot] {
            return AppGroupClaims::gather(remaining, all, handoff);
        });
    const auto claims = (co_await std::move(gathering)).value_or(AppGroupClaims{});
    if (!alive) co_return std::nullopt;
    IDSet removing(run.removedBundlePaths.begin(), run.removedBundlePaths.end());
    auto survivorsTask = survivorsWithProtectedApps(run.remaining, removing);
    const auto survivors = co_await std::move(survivorsTask);
    if (!alive) co_return std::nullopt;

    std::set<std::string> seen;
    std::vector<fs::path> urls;
    FileDeleter::NameMap names;
    FileDeleter::SizeMap sizes;
    FileDeleter::PathSet privileged;
    std::vector<std::pair<const InstalledApp*, const UninstallItem*>> sent;
    for (const auto& [app, leftovers] : run.leftoverJobs)
        for (const auto& leftover : leftovers) {
            const auto path = leftover.id();
            if (!seen.insert(path).second) continue;
            if (const auto user = appStillUsing(leftover, app, survivors, claims)) {
                run.keptFailures.push_back(keptSharedFailure(leftover, *user));
                continue;
            }
            urls.push_back(leftover.path);
            names[path] = app.name;
            sizes[path] = leftover.sizeBytes;
            if (mayGoThroughHelper(leftover)) privileged.insert(path);
            sent.emplace_back(&app, &leftover);
        }

    auto deleter = cleaningDeleter();
    auto deleting = CleaningFlow::offMainThread([deleter, urls, names, sizes, privileged, progress = run.progress] {
        return deleter->deleteUninstallItems(urls, names, sizes, privileged, {}, progress);
    });
    auto report = co_await std::move(deleting);
    if (!alive) co_return std::nullopt;
    if (report) co_return report;

    // The deletion failed as a whole: whatever it did is unknown, so every
    // leftover sent is reported as not removed rather than passed over.
    DeletionReport failed;
    failed.id = makeUuidString();
    failed.timestamp = CleaningFlow::now();
    for (const auto& [app, leftover] : sent) {
        const auto path = leftover->id();
        failed.failedItems.push_back(FailedDeletionItem::make(
            leftover->path.string(), app->name + " " + vantorel::displayName(leftover->category, leftover->path),
            CleanFailureReason::unknown, leftover->sizeBytes,
            DeletionRoute::userSelected(false, privileged.contains(path), true)));
    }
    co_return failed;
}

void KestroStore::finishUninstallRun(UninstallRun& run, std::optional<DeletionReport> leftoverReport) {
    const auto& bundle = run.bundleReport;
    DeletionReport merged;
    merged.id = makeUuidString();
    merged.timestamp = CleaningFlow::now();
    merged.bytesMovedToTrash =
        ByteCount::sum(bundle ? bundle->bytesMovedToTrash : 0, leftoverReport ? leftoverReport->bytesMovedToTrash : 0);
    merged.bytesRemovedDirectly = run.bytesRemovedDirectly;
    merged.deletedItems = run.homebrewDeleted;
    const DeletionReport* parts[] = {bundle ? &*bundle : nullptr, leftoverReport ? &*leftoverReport : nullptr};
    for (const auto* report : parts)
        if (report) {
            merged.deletedItems.insert(merged.deletedItems.end(), report->deletedItems.begin(),
                                       report->deletedItems.end());
            merged.ownershipWarningPaths.insert(merged.ownershipWarningPaths.end(),
                                                report->ownershipWarningPaths.begin(),
                                                report->ownershipWarningPaths.end());
        }
    if (leftoverReport) {
        merged.failedItems = leftoverReport->failedItems;
        merged.skippedItems = leftoverReport->skippedItems;
    }
    merged.capacityBefore = bundle && bundle->capacityBefore ? bundle->capacityBefore
                            : leftoverReport                 ? leftoverReport->capacityBefore
                                                             : std::nullopt;
    merged.capacityAfter = leftoverReport && leftoverReport->capacityAfter ? leftoverReport->capacityAfter
                           : bundle                                        ? bundle->capacityAfter
                                                                           : std::nullopt;
    incrementMovedToTrashTotal(merged.bytesMovedToTrash);
    setLastDeletionReport(merged);

    std::set<std::string> gone = run.removedBundlePaths;
    for (const auto& item : merged.deletedItems) gone.insert(standardizedPath(item.path));
    auto selected = selectedAppIDs();
    auto apps = installedApps();
    bool appsChanged = false;
    for (const auto& job : run.proceeding) {
        const auto id = job.first.id();
        selected.erase(id);
        if (gone.contains(id))
            appsChanged |= std::erase_if(apps, [&id](const InstalledApp& listed) { return listed.id() == id; }) > 0;
    }
    setSelectedAppIDs(std::move(selected));
    if (appsChanged) setInstalledApps(std::move(apps));

    std::set<std::string> reported = gone;
    for (const auto& item : merged.deletedItems) reported.insert(item.path);
    removeLastScanRows(GoneTest([&reported](const fs::path& url) { return reported.contains(url.string()); }));
    forgetInLastScanFile(reported);
    // Rows at or inside a removed bundle or folder go with it, and what
    // held them is measured again.
    applyDiskChange(DiskChange{gone, {}});

    // An app that stayed, with everything of it.
    const auto stayed = [](const UninstallRun::BundleEntry& entry, CleanFailureReason reason, DeletionRoute route) {
        CleanFailureItem failure;
        failure.id = makeUuidString();
        failure.path = entry.app.bundleURL.string();
        failure.displayName = entry.app.name;
        failure.reason = reason;
        failure.sizeBytes = entry.bundle.sizeBytes;
        for (const auto& leftover : entry.leftovers)
            failure.sizeBytes = ByteCount::sum(failure.sizeBytes, leftover.sizeBytes);
        failure.route = route;
        return failure;
    };
    std::vector<CleanFailureItem> heldFailures;
    for (const auto& entry : run.held)
        heldFailures.push_back(stayed(entry,
                                      UninstallRunTexts::heldAppReason(entry.app.id(), bundle ? &*bundle : nullptr),
                                      DeletionRoute::lockedUninstall()));
    for (const auto& entry : run.changedSinceScan)
        heldFailures.push_back(
            stayed(entry, CleanFailureReason::safetySkipped, DeletionRoute::userSelected(false, false, true)));
    for (const auto& [entry, why] : run.keptFlatpakReasons) {
        auto failure =
            stayed(entry, CleanFailureReason::stillInstalled, DeletionRoute::userSelected(false, false, true));
        failure.detail = why;
        heldFailures.push_back(std::move(failure));
    }

    run.poller->cancel();
    auto failures = merged.userVisibleFailures();
    failures.insert(failures.end(), heldFailures.begin(), heldFailures.end());
    failures.insert(failures.end(), run.keptFailures.begin(), run.keptFailures.end());
    const int moved = merged.movedToTrashCount();
    const auto& session = run.session;
    session->completeRun(ByteCount::sum(run.bytesRemovedDirectly, merged.bytesMovedToTrash),
                         session->startedAt() ? CleaningFlow::secondsSince(*session->startedAt()) : 0,
                         std::move(failures), moved, static_cast<int>(merged.deletedItems.size()) - moved);
    if (!merged.ownershipWarningPaths.empty()) session->noteTrashOwnershipWarning();
    for (const auto& note : run.notes) session->addNote(note);

    auto recorded = heldFailures;
    recorded.insert(recorded.end(), run.keptFailures.begin(), run.keptFailures.end());
    recordCleanup(merged.addingFailures(recorded), CleanupTrigger::manual, CleanupSource::uninstall, true);

    if (!run.stillOpen.empty()) {
        setErrorMessage(UninstallRunTexts::stillOpenMessage(run.stillOpen));
    } else if (run.bundleDeletionThrew) {
        std::vector<std::string> names;
        for (const auto& entry : run.trashBundles) names.push_back(entry.app.name);
        setErrorMessage(UninstallRunTexts::bundleDeletionFailedMessage(names));
    }
    run.poller.reset();
    setIsDeleting(false);
}

bool KestroStore::bundleLiesOnAbsentDrive(const std::string& bundlePath) const {
    for (const auto& entry : DriveAppMemory::entries(appScanner_->places().handoffRoot))
        if (!entry.rootPath.empty() && PathContainment::isInside(bundlePath, entry.rootPath) &&
            !FileDeleter::stillOnDisk(entry.rootPath))
            return true;
    return false;
}

}  // namespace vantorel
