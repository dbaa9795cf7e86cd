#include "Services/Store/KestroStore.h"

#include "Services/Deletion/State/DeletionSession.h"
#include "Utilities/Localization.h"

// Whether a review or a cleanup is under way, and the single cleaning slot.
// Every check here and the assignment that follows it run in one step on
// the main thread; that is what makes the slot exclusive.
namespace vantorel {

namespace {

bool isCleaning(const KestroStore::SessionHandle& session) {
    return session && session->phase() == DeletionSession::Phase::cleaning;
}

}  // namespace

bool KestroStore::isInteractiveSafeCleanupInProgress() const {
    return !interactiveSafeCleanupTargetPaths().empty() && !interactiveSafeCleanupMovedToTrashBytes();
}

bool KestroStore::isManualCleaningInProgress() const {
    return isCleaning(manualDeletionSession()) || isCleaning(interactiveSafeCleanupSession());
}

bool KestroStore::isReviewingOrCleaning() const {
    return uninstallPlan() || orphanCleanupPlan() || removedAppLeftoverPlan() || commandLineToolRemovalPlan() ||
           isBuildingUninstallPlan() || showDeletionSheet() || showLargeFileDeletionSheet() ||
           pendingDuplicateCleanup() || pendingRemoveDownload() || showMissingLockfileFriction() ||
           showUncommittedGitFriction() || showHighRiskDeletionSecondConfirm() || isDeleting() ||
           isManualCleaningInProgress() || isInteractiveSafeCleanupInProgress() || isUninstallingKestro();
}

bool KestroStore::isShowingReviewOrCleaning() const {
    // Unlike the test above, what is still on screen counts too: a finished
    // session, the onboarding celebration, an error alert.
    return isReviewingOrCleaning() || isSelfUninstallPresented() || isPreparingSelfUninstall() ||
           manualDeletionSession() || interactiveSafeCleanupSession() || onboardingCelebrationMovedToTrashBytes() ||
           errorMessage();
}

bool KestroStore::isAnotherSheetOpen() const {
    return isLookDeeperPresented() || showDeletionSheet() || showLargeFileDeletionSheet() || pendingRemoveDownload() ||
           removeDownloadResult() || pendingDuplicateCleanup() || uninstallPlan() || orphanCleanupPlan() ||
           commandLineToolRemovalPlan() || removedAppLeftoverPlan();
}

bool KestroStore::mayStartSafeClean(CleanupTrigger trigger) const {
    switch (trigger) {
    case CleanupTrigger::scheduled:
        return !isReviewingOrCleaning();
    case CleanupTrigger::manual:
        return !isDeleting() && !isUninstallingKestro();
    }
    return false;
}

bool KestroStore::claimConfirmedCleanOrExplain() {
    if (!isDeleting()) return true;
    setErrorMessage(localized("Brisklet is already cleaning. Wait for it to finish, then try again."));
    return false;
}

void KestroStore::presentSelfUninstall() {
    // The task runs on by itself; the caller does not wait for the sheet.
    openSelfUninstall(nullptr);
}

QCoro::Task<> KestroStore::openSelfUninstall(SelfUninstallerHandle model) {
    if (isAnotherSheetOpen() || isSelfUninstallPresented() || isPreparingSelfUninstall()) co_return;
    setIsPreparingSelfUninstall(true);
    if (!model && makeSelfUninstaller_) model = makeSelfUninstaller_(*this);
    if (!model) {
        // Nothing can be shown without the live model.
        setIsPreparingSelfUninstall(false);
        co_return;
    }
    QPointer<KestroStore> alive(this);
    co_await model->load();
    if (!alive) co_return;
    setIsPreparingSelfUninstall(false);
    // A sheet may have opened while the model loaded; the user can ask again.
    if (isAnotherSheetOpen() || isSelfUninstallPresented()) co_return;
    setSelfUninstall(std::move(model));
}

}  // namespace vantorel
