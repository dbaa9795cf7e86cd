pragma ComponentBehavior: Bound
import QtQuick
import Vantorel

// Everything the main window shows over its content about a cleanup: the
// sheets and alerts the store drives (one at a time), the receipt, the
// removal badge and the celebration layers. The window places this item
// over its whole content; it draws nothing while nothing is due.
Item {
    id: root

    // False while the window's content waits behind onboarding.
    property alias isLifecycleActive: presenter.isLifecycleActive
    // The central store and the disk summary store.
    property QtObject store: null
    property QtObject diskStore: null
    // The window's content view model, whose flag opens the memory sheet.
    property alias contentModel: presenter.contentModel
    readonly property WindowPresenter presenter: presenter

    objectName: "cleanupPresentations"

    WindowPresenter {
        id: presenter
        store: root.store
        diskStore: root.diskStore
        reduceMotion: Motion.reduced
    }

    // ---- Overlays ----

    RemovalBadge {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        title: presenter.removalBadgeTitle
        visible: presenter.showsRemovalBadge
    }

    CelebrationLayer {
        objectName: "safeCleanupCelebration"
        anchors.fill: parent
        z: 90
        controller: presenter.safeCleanupCelebration
        fadeMilliseconds: presenter.sessionChangeMilliseconds
    }
    CelebrationLayer {
        objectName: "cleanupOverlay"
        anchors.fill: parent
        z: 90
        controller: presenter.cleanupSummary
        fadeMilliseconds: presenter.sessionChangeMilliseconds
    }
    // Loaded by address with its amount, so it rolls up from the start: an
    // inline component here would be bound to this file's context, which
    // the loader does not create it in.
    Loader {
        id: onboardingCelebration
        readonly property bool shows: presenter.showsOnboardingCelebration
        anchors.fill: parent
        z: 100
        function follow() {
            if (shows)
                setSource("qrc:/Vantorel/Onboarding/OnboardingCelebrationView.qml",
                          { "bytesMovedToTrash": presenter.onboardingCelebrationBytes })
            else
                source = ""
        }
        onShowsChanged: follow()
        Component.onCompleted: follow()
    }
    Connections {
        target: onboardingCelebration.item
        ignoreUnknownSignals: true
        function onContinueRequested() { presenter.completeOnboardingCelebration() }
    }

    // ---- Sheets ----

    DeletionConfirmSheet {
        model: presenter.deletionSheet
        shown: presenter.activeSheet === "deletion"
        onCancelRequested: presenter.cancelDeletion()
        onConfirmRequested: presenter.confirmDeletion()
    }
    LargeFileDeletionConfirmSheet {
        model: presenter.largeFileDeletionSheet
        shown: presenter.activeSheet === "largeFileDeletion"
        onCancelRequested: presenter.cancelLargeFileDeletion()
        onConfirmRequested: presenter.confirmLargeFileDeletion()
    }
    DuplicateCleanupSheet {
        model: presenter.duplicateCleanupSheet
        shown: presenter.activeSheet === "duplicateCleanup"
        onCancelRequested: presenter.duplicateCleanupSheet.cancel()
        onConfirmRequested: presenter.duplicateCleanupSheet.confirm()
    }
    RemoveDownloadConfirmSheet {
        model: presenter.removeDownloadSheets
        shown: presenter.activeSheet === "removeDownload"
        onCancelRequested: presenter.removeDownloadSheets.cancel()
        onConfirmRequested: presenter.removeDownloadSheets.confirm()
    }
    RemoveDownloadResultSheet {
        model: presenter.removeDownloadSheets
        shown: presenter.activeSheet === "removeDownloadResult"
        onDoneRequested: presenter.removeDownloadSheets.done()
        onShowInFinderRequested: presenter.removeDownloadSheets.showInFinder()
    }
    CleanupReceiptSheet {
        shown: presenter.activeSheet === "receipt"
        heading: presenter.receiptHeading
        lines: presenter.receiptLines
        lineKinds: presenter.receiptLineKinds
        onDoneRequested: presenter.finishReceipt()
    }
    LookDeeperSheet {
        store: root.store
        shown: presenter.activeSheet === "lookDeeper"
    }
    SelfUninstallSheet {
        store: root.store
        shown: presenter.activeSheet === "selfUninstall"
    }
    UninstallReviewSheet {
        store: root.store
        shown: presenter.activeSheet === "uninstallReview"
    }
    MemoryToolsSheet {
        shown: presenter.activeSheet === "ramTools"
        onDoneRequested: presenter.dismissActiveSheet()
    }
    LeftoverReviewSheet {
        store: root.store
        kind: LeftoverSheetModel.Orphans
        shown: presenter.activeSheet === "orphanReview"
    }
    LeftoverReviewSheet {
        store: root.store
        kind: LeftoverSheetModel.RemovedApp
        shown: presenter.activeSheet === "removedAppLeftovers"
    }
    CommandLineToolReviewSheet {
        store: root.store
        shown: presenter.activeSheet === "commandLineToolReview"
    }

    // ---- Alerts ----

    CleanupAlert {
        shown: presenter.activeAlert !== ""
        key: presenter.activeAlert
        title: presenter.alertTitle
        message: presenter.alertMessage
        cancelTitle: presenter.alertCancelTitle
        confirmTitle: presenter.alertConfirmTitle
        onCancelRequested: presenter.cancelAlert()
        onConfirmRequested: presenter.confirmAlert()
    }
}
