pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Qt.labs.platform as Platform
import Vantorel
// The application object comes from the executable, not from this module,
// so qmllint cannot know its type.
// qmllint disable

// The menu-bar extra: the tray icon while the menu-bar icon setting is on,
// its panel (a left click toggles it) and its context menu (a right click,
// or hosts that only show menus). Made once per process, beside however
// many main windows come and go.
Item {
    id: extra

    readonly property alias panelWindow: panelWindow

    MenuBarPanelModel {
        id: panelModel
        model: Shell.app.menuModel
        panelShown: panelWindow.visible
        onHideRequested: extra.hidePanel()
    }

    function hidePanel() {
        panelWindow.visible = false
    }

    function togglePanel() {
        // The model decides, so a click that arrives around a loss of
        // activation neither leaves the panel open nor opens it again.
        if (!panelModel.iconClicked(panelWindow.visible))
            return
        const place = panelModel.placementNow(tray.geometry, Qt.size(panelWindow.width, panelWindow.height))
        panelWindow.x = place.x
        panelWindow.y = place.y
        panelWindow.show()
        panelWindow.raise()
        panelWindow.requestActivate()
    }

    Platform.SystemTrayIcon {
        id: tray
        objectName: "trayIcon"
        // Both are given once the item is complete (see below): a tray item
        // shown while it is being made asks for its picture only after it
        // is on screen, with nothing to show in between.
        visible: false
        tooltip: qsTr("Brisklet")
        menu: Platform.Menu {
            Platform.MenuItem {
                text: Strings.menuEntry(panelModel.statusLine)
                enabled: false
            }
            Platform.MenuSeparator {}
            Platform.MenuItem {
                text: Strings.menuEntry(Strings.localized("Clean Safe Files"))
                enabled: panelModel.canClean
                onTriggered: panelModel.clean()
            }
            Platform.MenuItem {
                text: Strings.menuEntry(Strings.localized("Scan Caches & Developer Tools"))
                enabled: panelModel.canScan
                onTriggered: panelModel.scan()
            }
            Platform.MenuItem {
                text: Strings.menuEntry(Strings.localized("Open Brisklet"))
                onTriggered: panelModel.openWindow()
            }
            Platform.MenuItem {
                text: Strings.menuEntry(Strings.localized("Quit"))
                onTriggered: panelModel.quit()
            }
        }
        onActivated: reason => {
            if (reason === Platform.SystemTrayIcon.Trigger || reason === Platform.SystemTrayIcon.DoubleClick)
                extra.togglePanel()
        }
        onVisibleChanged: if (!visible) extra.hidePanel()
        // Complete, the item loads a picture the moment it is given one and
        // hands it to the tray while still hidden; only then may it show.
        Component.onCompleted: {
            icon.source = panelModel.trayIconSource
            visible = Qt.binding(() => Shell.app.showsMenuBarIcon)
        }
    }

    Window {
        id: panelWindow
        // Never "kestro.main-…": the panel is no main window, and closing
        // it never quits.
        objectName: "menuBarPanel"
        flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
        width: 240
        height: panelContent.implicitHeight
        color: AppColors.surfaceRaised
        title: qsTr("Brisklet")
        visible: false
        // Hidden, never closed: the panel is made once and reused.
        onActiveChanged: panelModel.panelActivationChanged(active)

        MenuBarPanelContent {
            id: panelContent
            anchors.fill: parent
            panel: panelModel
            focus: true
            Keys.onEscapePressed: extra.hidePanel()
        }
    }
}
