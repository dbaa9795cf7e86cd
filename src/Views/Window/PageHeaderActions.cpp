/*
 * Decides which two buttons a page header has and what they say, from the tab, the store's scan
 * and deletion state and the current selections. pageHeaderActions picks a pair of builders per
 * tab, and the builders share busy, plain and removal for the common shapes. The result is a plain
 * value that carries a Press code; no work starts until the model acts on that code.
 * UninstallerSelection is the seam for the uninstaller page: counts and sizes are read through it,
 * and the requests go back through it to the store.
 */
#include "Views/Window/PageHeaderActions.h"

#include <algorithm>

#include <QPointer>

#include "Services/Store/KestroStore.h"
#include "Services/Store/ScanFlows.h"
#include "Views/Kit/ActionLabels.h"

namespace vantorel::window {

int UninstallerSelection::selectedAppCount(const KestroStore& store) const {
    return static_cast<int>(store.selectedApps().size());
}

int UninstallerSelection::selectedOrphanCount(const KestroStore& store) const {
    return store.selectedOrphanCount();
}

qint64 UninstallerSelection::selectedOrphanBytes(const KestroStore& store) const {
    return store.selectedOrphanBytes();
}

int UninstallerSelection::selectedCommandLineToolCount(const KestroStore& store) const {
    return static_cast<int>(store.selectedCommandLineTools().size() + store.selectedPackageManagerTools().size());
}

qint64 UninstallerSelection::selectedCommandLineToolBytes(const KestroStore& store) const {
    return store.selectedCommandLineToolBytes();
}

void UninstallerSelection::requestUninstallSelectedApps(KestroStore& store) {
    // The store is held weakly: if it is destroyed before the flow's body runs, the request is
    // dropped instead of reaching a dead object.
    QPointer<KestroStore> held(&store);
    startFlow([held](RunningFlow&) -> QCoro::Task<> {
        if (held) co_await held->requestUninstallSelectedApps();
    });
}

void UninstallerSelection::requestOrphanCleanup(KestroStore& store) {
    store.requestOrphanCleanup();
}

void UninstallerSelection::requestCommandLineToolRemoval(KestroStore& store) {
    store.requestCommandLineToolRemoval();
}

namespace {

using Press = PageHeaderAction::Press;

const QString scanIcon = QStringLiteral("arrow.clockwise");
const QString trashIcon = QStringLiteral("trash.fill");

QString queuedTitle() {
    return QString::fromStdString(kit::ScanQueueLabels::queued());
}

// Leaves press at nothing and sets isDisabled, so a busy button has no effect even if a press gets
// through. Its icon is left unset too.
PageHeaderAction busy(QString title) {
    PageHeaderAction action;
    action.title = std::move(title);
    action.isBusy = true;
    action.isDisabled = true;
    return action;
}

PageHeaderAction plain(QString title, QString icon, Press press) {
    PageHeaderAction action;
    action.title = std::move(title);
    action.systemImage = std::move(icon);
    action.press = press;
    return action;
}

// A selection button: its size in parentheses once something is selected.
PageHeaderAction removal(QString title, int count, std::optional<qint64> bytes, bool isDeleting, Press press) {
    // With count 3 and 2048 bytes the button carries the suffix and is enabled unless a deletion
    // runs; with count 0 the suffix is dropped whatever bytes says, and the button is disabled. A
    // nullopt for bytes gives a count without a size.
    auto action = plain(std::move(title), trashIcon, press);
    action.selectedCount = count;
    if (count > 0) action.suffixBytes = bytes;
    action.isDisabled = count == 0 || isDeleting;
    return action;
}

PageHeaderAction overviewScan(const KestroStore& store) {
    const auto& queue = store.scanQueue();
    const bool categoryScanRunning = queue.isRunningCategoryScan();
    // True when the caches step is active and nothing but everythingElse waits behind it; all_of
    // also holds for an empty queue. With cachesAndDevTools active and largeFiles pending it is
    // false, so a running category scan shows Stop.
    const bool onlyJunkStep =
        queue.active == ScanStep::cachesAndDevTools &&
        std::ranges::all_of(queue.pending, [](ScanStep s) { return s == ScanStep::everythingElse; });
    PageHeaderAction action;
    // Tested before the Stop case, so this last stretch shows a disabled "Scanning..." even while
    // the queue reports a category scan. The second half covers a full scan that is still going
    // when no category scan is.
    if (onlyJunkStep || (!categoryScanRunning && store.isScanningAll()))
        action = busy(QStringLiteral("Scanning..."));
    else if (categoryScanRunning)
        action = plain(QStringLiteral("Stop"), QStringLiteral("stop.fill"), Press::stopOrScanEverything);
    else
        action = plain(QStringLiteral("Scan Everything"), scanIcon, Press::stopOrScanEverything);
    // busy() has already disabled its button; assigning here without the check would enable it
    // again whenever no deletion runs.
    if (!action.isBusy) action.isDisabled = store.isDeleting();
    action.help = categoryScanRunning
                      ? QStringLiteral("Stop scanning")
                      : QStringLiteral("Scan App Caches, Developer Tools, Large Files and apps, one after another");
    return action;
}

PageHeaderAction cacheScan(const KestroStore& store) {
    if (store.isScanQueued(ScanStep::cachesAndDevTools)) return busy(queuedTitle());
    switch (store.scanPhase()) {
    case KestroStore::ScanPhase::scanning:
        return busy(QStringLiteral("Scanning..."));
    case KestroStore::ScanPhase::cancelling:
        return busy(QStringLiteral("Cancelling..."));
    case KestroStore::ScanPhase::idle:
    case KestroStore::ScanPhase::completed:
        break;
    }
    // Scanning while a deletion runs is allowed here.
    return plain(QStringLiteral("Scan"), scanIcon, Press::scanCachesAndDevTools);
}

PageHeaderAction largeFilesScan(const KestroStore& store) {
    // Running wins over queued here; cacheScan asks the queue first.
    if (store.isScanningLargeFiles()) return busy(QStringLiteral("Scanning..."));
    if (store.isScanQueued(ScanStep::largeFiles)) return busy(queuedTitle());
    return plain(QStringLiteral("Scan"), scanIcon, Press::scanLargeFiles);
}

PageHeaderAction uninstallerScan(const KestroStore& store) {
    // One running scan of the three is enough: with apps being scanned and leftovers still queued,
    // the title is "Scanning..." and not the queued one.
    if (store.isScanningInstalledApps() || store.isScanningOrphans() || store.isScanningCommandLineTools())
        return busy(QStringLiteral("Scanning..."));
    if (store.isScanQueued(ScanStep::apps) || store.isScanQueued(ScanStep::leftovers) ||
        store.isScanQueued(ScanStep::commandLineTools))
        return busy(queuedTitle());
    return plain(QStringLiteral("Rescan"), scanIcon, Press::scanUninstaller);
}

PageHeaderAction overviewCleanSafe(KestroStore& store) {
    const bool cleaning = store.isInteractiveSafeCleanupInProgress();
    // The clean covers both categories, so one that is not settled keeps the button disabled and
    // switches the help to the waiting text.
    const bool settled = store.isSettled(OverviewCategory::appCaches) && store.isSettled(OverviewCategory::devTools);
    const int64_t safeTotal = store.safeCleanupSummary().totalBytes();
    PageHeaderAction action;
    if (cleaning) {
        action.title = QStringLiteral("Cleaning...");
    } else {
        action.title = QStringLiteral("Clean Safe Items");
        action.systemImage = trashIcon;
    }
    action.isBusy = cleaning;
    action.isCleaning = cleaning;
    action.isDisabled = safeTotal == 0 || !settled || store.isDeleting() || cleaning;
    action.help = settled ? QStringLiteral("Move every Safe item in App Caches and Developer Tools to the Trash")
                          : QStringLiteral("Waiting for App Caches and Developer Tools to finish scanning");
    action.press = Press::confirmSafeClean;
    return action;
}

PageHeaderAction uninstallerPrimary(const KestroStore& store, const UninstallerSelection& uninstaller) {
    const bool deleting = store.isDeleting();
    switch (store.uninstallSection()) {
    case UninstallSection::installedApps: {
        if (store.isBuildingUninstallPlan()) return busy(QStringLiteral("Preparing..."));
        // Apps are counted, never sized.
        auto action = removal(QStringLiteral("Uninstall"), uninstaller.selectedAppCount(store), std::nullopt, deleting,
                              Press::uninstallSelectedApps);
        // Overrides the rule from removal: the store's selected IDs decide here, not the count,
        // which an UninstallerSelection subclass may supply itself.
        action.isDisabled = store.selectedAppIDs().empty() || deleting;
        return action;
    }
    case UninstallSection::leftovers:
        return removal(QStringLiteral("Remove"), uninstaller.selectedOrphanCount(store),
                       uninstaller.selectedOrphanBytes(store), deleting, Press::removeOrphans);
    case UninstallSection::commandLineTools:
        return removal(QStringLiteral("Remove"), uninstaller.selectedCommandLineToolCount(store),
                       uninstaller.selectedCommandLineToolBytes(store), deleting, Press::removeCommandLineTools);
    }
    return {};
}

}  // namespace

PageHeaderActions pageHeaderActions(Tab tab, KestroStore& store, const UninstallerSelection& uninstaller) {
    const bool access = store.hasFullDiskAccess();
    switch (tab) {
    case Tab::overview:
        return {overviewScan(store), overviewCleanSafe(store)};
    case Tab::appCaches:
    case Tab::devTools: {
        const int count = store.selectedCount();
        return {cacheScan(store), removal(QStringLiteral("Clean Selected"), count, store.selectedTotalBytes(),
                                          store.isDeleting(), Press::showDeletionSheet)};
    }
    case Tab::largeFiles: {
        // An empty pair makes showsBar() false, so without Full Disk Access this page has no bar
        // at all.
        if (!access) return {};
        const int count = static_cast<int>(store.selectedTrashableLargeFiles().size());
        return {largeFilesScan(store), removal(QStringLiteral("Delete Selected"), count, store.selectedLargeFileBytes(),
                                               store.isDeleting(), Press::showLargeFileDeletionSheet)};
    }
    case Tab::uninstaller:
        if (!access) return {};
        return {uninstallerScan(store), uninstallerPrimary(store, uninstaller)};
    case Tab::browserCaches:
    case Tab::protection:
    case Tab::settings:
        break;
    }
    return {};
}

bool showsLookDeeper(Tab tab, const KestroStore& store) {
    // The three tabs named here get both actions even without access, so the model's showsBar()
    // check does not hide the button on them.
    return !store.hasFullDiskAccess() && (tab == Tab::overview || tab == Tab::appCaches || tab == Tab::devTools);
}

}  // namespace vantorel::window
