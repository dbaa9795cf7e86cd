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

    // Which screen each page shows. The Overview in storage-first order
    // is a page of its own: its hover and selection belong to one order.
    readonly property var screens: ({
        "overview": overviewScanFirst,
        "overviewStorageFirst": overviewStorageFirst,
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
    readonly property string pageKey: viewModel.tabBody === "overview" && viewModel.toolShortcut === "storage"
                                      ? "overviewStorageFirst" : viewModel.tabBody
    // The pages a click can open now, in the sidebar's order: each is
    // built ahead, unseen, so a click only shows it.
    readonly property var pagesAhead: ["overview", "appCaches", "overviewStorageFirst", "browserCaches", "devTools",
        viewModel.hasFullDiskAccess ? "largeFiles" : "lockedLargeFiles",
        viewModel.hasFullDiskAccess ? "uninstaller" : "lockedUninstaller",
        "protection", "settings", "everythingElse"]

    // The page shown, and the pages built ahead by key: out of the window
    // and hidden, they draw nothing and run no animation until shown.
    property Item page: null
    property string shownKey: ""
    property var ready: ({})
    // Their parent, outside the window's items; it goes with the body, so
    // a window closed while a page is being built leaves nothing behind.
    readonly property Item holder: Item {}
    property var building: null
    property string buildingKey: ""
    // Ahead-building waits for the window's first frame.
    property bool buildsAhead: false
    // Pages left, ended once the frame without them is drawn.
    property var leaving: []
    // How many pages a click waited to be built: one built ahead keeps
    // this still.
    property int pagesBuiltOnClick: 0
    // Every page a click can open is built ahead.
    property bool isBuiltAhead: false

    Item {
        id: stage
        objectName: "tabBody." + body.viewModel.tabBody
        anchors.fill: parent
        anchors.topMargin: body.viewModel.headerClearance
    }

    onPageKeyChanged: show()
    // A page no click can open any more (its locked form, once access is
    // granted) is let go, and what replaces it is built ahead later.
    onPagesAheadChanged: {
        for (const key in ready)
            if (pagesAhead.indexOf(key) < 0) {
                ready[key].destroy();
                delete ready[key];
                isBuiltAhead = false;
                Qt.callLater(buildAhead);
            }
    }
    Component.onCompleted: show()

    function show() {
        const key = pageKey;
        if (key === shownKey) return;
        const left = page;
        let next = null;
        if (screens[key]) {
            if (key === buildingKey && building) {
                building.forceCompletion();
                if (left) pagesBuiltOnClick++;
            }
            next = ready[key] ?? null;
            delete ready[key];
            if (next) {
                next.parent = stage;
                next.visible = true;
            } else {
                next = screens[key].createObject(stage, {});
                if (left) pagesBuiltOnClick++;
            }
            next.anchors.fill = stage;
        }
        page = next;
        shownKey = key;
        isBuiltAhead = false;
        // Ended, and the next page built ahead, once the frame that shows
        // this one is drawn: the click's frame waits for neither.
        if (left) {
            left.visible = false;
            leaving = leaving.concat([left]);
        }
    }

    function buildAhead() {
        if (!buildsAhead || building) return;
        const key = pagesAhead.find(candidate => candidate !== shownKey && !ready[candidate]);
        isBuiltAhead = !key;
        if (!key) return;
        // Out of the window: nothing built ahead takes a frame. Sized as the
        // page, so what it lays out first is what it shows.
        const incubator = screens[key].incubateObject(holder, {visible: false, width: stage.width, height: stage.height},
                                                       Qt.Asynchronous);
        building = incubator;
        buildingKey = key;
        const settled = () => {
            if (incubator.status === Component.Loading) return;
            if (building === incubator) {
                building = null;
                buildingKey = "";
            }
            if (incubator.status === Component.Ready) {
                if (key === shownKey || pagesAhead.indexOf(key) < 0 || ready[key]) incubator.object.destroy();
                else ready[key] = incubator.object;
            }
            Qt.callLater(buildAhead);
        };
        if (incubator.status !== Component.Loading) settled();
        else incubator.onStatusChanged = settled;
    }

    Connections {
        target: body.Window.window
        enabled: !body.buildsAhead || body.leaving.length > 0
        function onFrameSwapped() {
            for (const left of body.leaving) left.destroy();
            body.leaving = [];
            body.buildsAhead = true;
            body.buildAhead();
        }
    }
    // The screens read this page's objects from the enclosing file.
    // qmllint disable unqualified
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
