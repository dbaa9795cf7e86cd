import QtQuick
import Vantorel

// The detail area under the page header: the selected tab's screen over
// the tab's surface, inset by the header's height.
Item {
    id: body

    required property ContentViewModel viewModel
    required property QtObject store
    required property QtObject diskStore
    required property QtObject trashStore

    Rectangle {
        anchors.fill: parent
        color: AppColors.named(body.viewModel.tabSurface, AppColors.isDark)
    }

    // Which screen each body shows.
    readonly property var screens: ({
        "overview": overview,
        "everythingElse": everythingElse,
        "appCaches": appCaches,
        "browserCaches": browserCaches,
        "protection": protection,
        "devTools": devTools,
        "largeFiles": largeFiles,
        "uninstaller": uninstaller,
        "lockedLargeFiles": lockedLargeFiles,
        "lockedUninstaller": lockedUninstaller,
        "settings": settings
    })

    Loader {
        id: screen
        objectName: "tabBody." + body.viewModel.tabBody
        anchors.fill: parent
        anchors.topMargin: body.viewModel.headerClearance
        sourceComponent: body.screens[body.viewModel.tabBody] ?? null
    }

    // The screens read this page's objects from the enclosing file.
    // qmllint disable unqualified
    Component {
        id: overview
        // Made anew when the order changes: the page's hover and selection
        // belong to one order.
        Loader {
            readonly property bool storageFirst: body.viewModel.toolShortcut === "storage"
            sourceComponent: storageFirst ? overviewStorageFirst : overviewScanFirst
        }
    }
    Component {
        id: overviewScanFirst
        OverviewView {
            store: body.store
            diskStore: body.diskStore
            trashStore: body.trashStore
        }
    }
    Component {
        id: overviewStorageFirst
        OverviewView {
            store: body.store
            diskStore: body.diskStore
            trashStore: body.trashStore
            storageFirst: true
        }
    }
    Component {
        id: everythingElse
        EverythingElseView {
            store: body.store
            diskStore: body.diskStore
            trashStore: body.trashStore
        }
    }
    Component {
        id: appCaches
        AppCachesView {
            store: body.store
            // The sidebar row spins exactly while the junk scan runs.
            isLoading: (body.viewModel.accessories["appCaches"] || {}).kind === "progress"
        }
    }
    Component {
        id: browserCaches
        BrowserCachesView {
            store: body.store
            offersAppCachesReview: body.viewModel.toolShortcut === "privacy"
            onReviewAppCaches: body.viewModel.chooseTab("appCaches")
        }
    }
    Component {
        id: protection
        ProtectionView {
            protection: body.viewModel.protection
        }
    }
    Component {
        id: uninstaller
        UninstallView {
            store: body.store
        }
    }
    Component {
        id: largeFiles
        LargeFilesView {
            store: body.store
            isLoading: body.store.isScanningLargeFiles
            searchQuery: body.viewModel.largeFilesSearchQuery
            onSearchQueryChanged: body.viewModel.largeFilesSearchQuery = searchQuery
            duplicatesOnly: body.viewModel.toolShortcut === "duplicates"
        }
    }
    Component {
        id: devTools
        DevToolsView {
            store: body.store
            isLoading: body.store.isScanningDeveloper || body.store.isScanningAll
        }
    }
    Component {
        id: settings
        SettingsView {
            viewModel: SettingsViewModel {
                // The store's type comes from the application's libraries,
                // the application object's from the executable.
                // qmllint disable type
                store: body.store
                startup: Shell.app ? Shell.app.startupPreferences : null
                removedApps: Shell.app ? Shell.app.removedAppMonitor : null
                // qmllint enable type
            }
        }
    }
    Component {
        id: lockedLargeFiles
        LockedFeatureView {
            store: body.store
            feature: LockedFeature.LargeFiles
        }
    }
    Component {
        id: lockedUninstaller
        LockedFeatureView {
            store: body.store
            feature: LockedFeature.Uninstaller
        }
    }
    // qmllint enable unqualified
}
