#include "Services/Store/KestroStore.h"

// What closing each presentation of the main window writes back, so no flag
// or plan stays set behind a sheet that is gone.
namespace vantorel {

void KestroStore::dismissManualDeletionSession() {
    setManualDeletionSession(nullptr);
    setLastDeletionReport(std::nullopt);
}

void KestroStore::dismissLargeFileDeletionSheet() {
    setShowLargeFileDeletionSheet(false);
}

void KestroStore::dismissRemoveDownloads() {
    setPendingRemoveDownload(std::nullopt);
}

void KestroStore::dismissRemoveDownloadResult() {
    setRemoveDownloadResult(std::nullopt);
}

void KestroStore::dismissDuplicateCleanup() {
    setPendingDuplicateCleanup(std::nullopt);
}

void KestroStore::dismissUninstallPlan() {
    setUninstallPlan(std::nullopt);
}

void KestroStore::openSuiteUninstaller(const std::filesystem::path& url) {
    // The plan goes first: the suite's own uninstaller takes over from it.
    setUninstallPlan(std::nullopt);
    if (appLauncher_) appLauncher_(url);
}

void KestroStore::cancelOrphanCleanup() {
    setOrphanCleanupPlan(std::nullopt);
}

void KestroStore::closeCommandLineToolRemoval() {
    // The sheet shows a removal under way until it has finished.
    using Phase = CommandLineToolRemovalPlan::Phase;
    const auto& plan = commandLineToolRemovalPlan();
    if (plan && (plan->phase == Phase::checking || plan->phase == Phase::working)) return;
    setCommandLineToolRemovalPlan(std::nullopt);
}

void KestroStore::cancelRemovedAppLeftovers() {
    setRemovedAppLeftoverPlan(std::nullopt);
}

void KestroStore::dismissLookDeeper() {
    setIsLookDeeperPresented(false);
}

void KestroStore::dismissSelfUninstall() {
    setSelfUninstall(nullptr);
}

}  // namespace vantorel
