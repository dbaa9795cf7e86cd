import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import Vantorel
// The application object comes from the executable, not from this module,
// so qmllint cannot know its type.
// qmllint disable

// The main window: fixed at 980 points wide and at least 600 tall, with the
// menus of the command table, the tray icon while the menu-bar icon is on,
// and the quit question. Sheets and overlays of the window go after the
// content view, each hosted by one item of its own.
ApplicationWindow {
    id: window

    objectName: "kestro.main-1"
    title: qsTr("Brisklet")
    width: 980
    height: 700
    minimumWidth: 980
    maximumWidth: 980
    minimumHeight: 600
    visible: true
    color: AppColors.surfaceBase
    font: AppStyle.body

    menuBar: MenuBar {
        ShellMenu {
            title: qsTr("Brisklet")
            commandMenu: "Brisklet"
        }
        ShellMenu {
            title: qsTr("File")
            commandMenu: "File"
        }
        ShellMenu {
            title: qsTr("Edit")
            commandMenu: "Edit"
        }
        ShellMenu {
            title: qsTr("View")
            commandMenu: "View"
        }
    }

    // The root view: the content view, live from the first frame. Until
    // onboarding exists it is shown whatever "hasCompletedOnboarding" says.
    ContentView {
        id: content
        objectName: "contentView"
        anchors.fill: parent
        store: Shell.app.store
        diskStore: Shell.app.diskStore
        trashStore: Shell.app.trashStore
        shell: Shell.app
        isLifecycleActive: true
    }

    CleanupPresentations { anchors.fill: parent; z: 10; store: Shell.app.store; diskStore: Shell.app.diskStore; isLifecycleActive: content.isLifecycleActive }

    QuitQuestionDialog {
        id: quitQuestion
        objectName: "quitQuestion"
        onAnswered: quitAnyway => Shell.app.answerQuitQuestion(quitAnyway)
    }

    // Find reaches whichever search field this window has published.
    Binding {
        target: Shell.app.commands
        property: "findAvailable"
        value: FindActions.revision >= 0 && FindActions.isAvailable(window)
    }
    Connections {
        target: Shell.app.commands
        function onFindRequested() { FindActions.perform(window) }
    }

    Connections {
        target: Shell.app
        function onIsQuitQuestionPresentedChanged() {
            if (Shell.app.isQuitQuestionPresented)
                quitQuestion.open();
            else
                quitQuestion.close();
        }
    }

    Platform.SystemTrayIcon {
        objectName: "trayIcon"
        visible: Shell.app.showsMenuBarIcon
        icon.name: "edit-clear-all"
        icon.source: "qrc:/Vantorel/Shell/brisklet-tray.svg"
        tooltip: qsTr("Brisklet")
        menu: Platform.Menu {
            Platform.MenuItem {
                text: qsTr("Open Brisklet")
                onTriggered: Shell.app.revealWindow()
            }
        }
        onActivated: Shell.app.revealWindow()
    }

    Component.onCompleted: {
        Shell.app.windowAppeared();
        // No launch intro exists yet: the window goes straight to its body.
        Shell.app.finishLaunchIntro();
    }
}
