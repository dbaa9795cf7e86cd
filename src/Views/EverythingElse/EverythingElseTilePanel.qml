import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The open tile's panel: below the tile, above it when there is no room,
// kept inside the window (the rules are the map's). It follows the tile the
// map holds open, from the moment it is made.
Basic.Popup {
    id: popover

    required property EverythingElseMap map
    required property EverythingElsePageModel page

    // The panel of `tileID` closed.
    signal closedFor(string tileID)

    property string tileID
    readonly property var placement: map.panelPlacement(map.openedRect, width, height, map.Window.width,
                                                        map.Window.height)
    readonly property bool isAbove: placement.isAbove

    function follow() {
        if (map.openedID !== "" && !(opened && tileID === map.openedID)) {
            tileID = map.openedID
            open()
        } else if (map.openedID === "" && opened) {
            close()
        }
    }

    objectName: "everythingElse.popover"
    parent: map
    width: 380
    padding: 0
    margins: 8
    focus: true
    modal: false
    closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
    x: placement.x
    y: placement.y
    // The popover's own material: the panel's tint is translucent, and with
    // nothing opaque under it the page's figures showed through its text.
    background: Rectangle {
        objectName: "everythingElse.popoverMaterial"
        radius: 10
        color: AppColors.surfaceRaised
    }
    contentItem: EverythingElseDetail {
        detail: EverythingElseDetailModel {
            page: popover.page
            map: popover.map
            tileID: popover.tileID
        }
    }
    onClosed: {
        map.setTileOpen(tileID, false)
        closedFor(tileID)
    }
    Component.onCompleted: follow()

    Connections {
        target: popover.map
        function onOpenedChanged() {
            popover.follow()
        }
    }
}
