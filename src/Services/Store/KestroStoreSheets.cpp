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

void KestroStore::cancelOrphanCleanup() {
    setOrphanCleanupPlan(std::nullopt);
}

void KestroStore::closeCommandLineToolRemoval() {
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
