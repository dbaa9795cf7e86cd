import QtQuick
import Vantorel

// The main window's content: the sidebar, a one-point divider and the
// detail column with the page header over the selected tab's body. It runs
// the window's start-up work when it appears, keeps the disk and Trash
// figures fresh, and takes no input while a confirmed cleanup runs.
Item {
    id: content

    required property QtObject store
    required property QtObject diskStore
    required property QtObject trashStore
    // The application object: the start-up collaborators.
    required property QtObject shell
    // Whether this is the live window content (onboarding is done).
    property bool isLifecycleActive: true

    readonly property alias viewModel: contentModel
    readonly property alias pageHeader: header
    readonly property alias detailColumn: detail

    // The stores' C++ types are not registered with QML, and the
    // application object's state is not in its type information.
    // qmllint disable
    ContentViewModel {
        id: contentModel
        store: content.store
        diskStore: content.diskStore
        shell: content.shell
        isLifecycleActive: content.isLifecycleActive
    }
    DiskSummaryRefresh {
        id: refresh
        store: content.store
        diskStore: content.diskStore
        trashStore: content.trashStore
    }
    Connections {
        target: Qt.application
        function onStateChanged() {
            refresh.applicationStateChanged(Qt.application.state);
            if (Qt.application.state === Qt.ApplicationActive)
                contentModel.applicationBecameActive();
        }
    }
    // qmllint enable

    Row {
        anchors.fill: parent
        enabled: contentModel.takesInput

        Sidebar {
            id: sidebar
            objectName: "sidebar"
            height: parent.height
            viewModel: contentModel
            store: content.store
            trashStore: content.trashStore
        }
        Rectangle {
            objectName: "sidebarDivider"
            width: 1
            height: parent.height
            color: AppColors.borderSubtle
        }
        Item {
            id: detail
            objectName: "detailColumn"
            width: parent.width - sidebar.width - 1
            height: parent.height

            TabBody {
                objectName: "tabBody"
                anchors.fill: parent
                viewModel: contentModel
                store: content.store
                diskStore: content.diskStore
                trashStore: content.trashStore
            }
            PageHeader {
                id: header
                width: parent.width
                viewModel: contentModel
                store: content.store
                // The Everything-else page has a header of its own.
                visible: contentModel.tabBody !== "everythingElse"
            }
            Loader {
                width: parent.width
                active: contentModel.tabBody === "everythingElse"
                sourceComponent: EverythingElseHeaderBar {
                    // qmllint disable unqualified
                    store: content.store
                    // qmllint enable unqualified
                }
            }
        }
    }

    Component.onCompleted: {
        contentModel.contentAppeared();
        refresh.contentAppeared();
    }
}
