pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The map card: the tiles drawn by one item, an undrawn item over each tile
// for clicks, keys and the automation, the hover label, the start prompt,
// the glass, the open tile's panel and its menu; below it, the groups that
// could not be measured without Full Disk Access.
Column {
    id: nested

    required property EverythingElsePageModel page
    readonly property alias map: map

    spacing: 12

    OverviewCard {
        objectName: "everythingElse.mapCard"
        width: parent.width
        height: 460 + 16
        Accessible.role: Accessible.Grouping
        Accessible.name: Strings.localized("Map of Everything else")

        Item {
            id: area
            objectName: "everythingElse.map"
            x: 8
            y: 8
            width: parent.width - 16
            height: 460
            clip: true

            EverythingElseMap {
                id: map
                objectName: "everythingElse.mapDrawing"
                anchors.fill: parent
                page: nested.page
            }

            // The tile the keyboard is on, for its ring; the panel hands the
            // focus back to the tile it was opened from by key.
            property Item focusedTile: null
            property string keyOpenedID

            function focusTileAt(index: int) {
                const target = index >= 0 ? tileRepeater.itemAt(index) : null
                if (target)
                    target.forceActiveFocus(Qt.TabFocusReason)
            }

            Repeater {
                id: tileRepeater
                model: map.tiles
                delegate: Item {
                    id: tile
                    required property string tileID
                    required property string accessibleName
                    required property real tileX
                    required property real tileY
                    required property real tileWidth
                    required property real tileHeight
                    required property bool opensPanel
                    required property bool hasMenu
                    readonly property string text: accessibleName

                    objectName: "everythingElse.tile." + tileID
                    x: tileX
                    y: tileY
                    width: tileWidth
                    height: tileHeight
                    activeFocusOnTab: opensPanel
                    Accessible.role: Accessible.Button
                    Accessible.name: accessibleName
                    Accessible.description: Strings.localized("Shows what this is and what you can do about it")
                    Accessible.ignored: !opensPanel

                    function showMenu(x: real, y: real) {
                        if (tile.hasMenu)
                            menu.openFor(tile.tileID, tile, x, y)
                    }
                    onActiveFocusChanged: {
                        if (activeFocus)
                            area.focusedTile = tile
                        else if (area.focusedTile === tile)
                            area.focusedTile = null
                    }
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                            tile.showMenu(tile.width / 2, tile.height / 2)
                            event.accepted = true
                        } else if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            area.keyOpenedID = tile.tileID
                            map.openTile(tile.tileID)
                            event.accepted = true
                        } else if (event.modifiers === Qt.NoModifier || event.modifiers === Qt.KeypadModifier) {
                            const next = map.focusTarget(tile.tileID, event.key)
                            if (next >= 0) {
                                area.focusTileAt(next)
                                event.accepted = true
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "everythingElse.focusRing"
                readonly property Item target: area.focusedTile
                visible: target !== null
                x: target ? target.x : 0
                y: target ? target.y : 0
                width: target ? target.width : 0
                height: target ? target.height : 0
                radius: 6
                color: "transparent"
                border.width: 2
                border.color: AppColors.controlAccent
                Accessible.ignored: true
            }

            // The pointer over the map, in its own coordinates, and the
            // clicks on its tiles: one area for all of them, so the tiles'
            // items are made with nothing to handle.
            MouseArea {
                objectName: "everythingElse.mapPointer"
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                cursorShape: map.hoverOpensPanel ? Qt.PointingHandCursor : Qt.ArrowCursor
                onPositionChanged: mouse => map.hoverAt(mouse.x, mouse.y)
                onExited: map.hoverExit()
                onClicked: mouse => {
                    const index = map.panelTileIndexAt(mouse.x, mouse.y)
                    const target = index >= 0 ? tileRepeater.itemAt(index) : null
                    if (!target)
                        return
                    if (mouse.button !== Qt.RightButton)
                        map.openTile(map.tileIDAt(index))
                    else if (map.tileHasMenuAt(index))
                        menu.openFor(map.tileIDAt(index), target, mouse.x - target.x, mouse.y - target.y)
                }
            }

            // A large measurement is broken down on a worker; the map
            // appears when it lands.
            Basic.BusyIndicator {
                objectName: "everythingElse.preparing"
                anchors.centerIn: parent
                width: 24
                height: 24
                visible: nested.page.isPreparing && !nested.page.hasBreakdown && !nested.page.isBusy
                running: visible
            }

            EverythingElseStatus {
                readonly property rect room: map.promptRect
                visible: map.showsPrompt
                width: Math.min(360, room.width - 32)
                x: room.x + (room.width - width) / 2
                y: room.y + (room.height - implicitHeight) / 2
                onMeasure: nested.page.measureAgain()
            }

            Rectangle {
                id: hoverLabel
                objectName: "everythingElse.hoverLabel"
                width: labelColumn.implicitWidth + 16
                height: labelColumn.implicitHeight + 12
                x: map.hoverLabelCentre.x - width / 2
                y: map.hoverLabelCentre.y - height / 2
                radius: 8
                color: AppColors.surfaceRaised
                border.width: 0.5
                border.color: AppColors.borderStrong
                opacity: map.showsHoverLabel ? 1 : 0
                visible: opacity > 0
                Accessible.ignored: true
                onWidthChanged: map.hoverLabelSize = Qt.size(width, height)
                onHeightChanged: map.hoverLabelSize = Qt.size(width, height)
                Component.onCompleted: map.hoverLabelSize = Qt.size(width, height)
                Behavior on opacity {
                    enabled: !Motion.reduced
                    NumberAnimation { duration: 150 }
                }
                Column {
                    id: labelColumn
                    x: 8
                    y: 6
                    spacing: 2
                    Text {
                        objectName: "everythingElse.hoverLabel.title"
                        text: map.hoverTitle
                        font: AppStyle.headline
                        color: AppColors.textPrimary
                    }
                    Text {
                        objectName: "everythingElse.hoverLabel.size"
                        text: map.hoverSize
                        font: AppStyle.numbers(AppStyle.metadata)
                        color: AppColors.textSecondary
                    }
                }
            }

            EverythingElseGlass {
                anchors.fill: parent
                page: nested.page
                opacity: map.isUnderGlass ? 1 : 0
                visible: opacity > 0
                // Fading out, it no longer takes the pointer: the prompt
                // below it answers at once.
                enabled: map.isUnderGlass
                Behavior on opacity {
                    enabled: !Motion.reduced
                    NumberAnimation { duration: 400; easing.type: Easing.InOutQuad }
                }
            }

            // The open tile's panel: below the tile, above it when there is
            // no room, kept inside the window (the rules are the map's).
            Basic.Popup {
                id: popover
                objectName: "everythingElse.popover"
                property string tileID
                readonly property var placement: map.panelPlacement(map.openedRect, width, height,
                                                                     area.Window.width, area.Window.height)
                readonly property bool isAbove: placement.isAbove
                width: 380
                padding: 0
                margins: 8
                focus: true
                modal: false
                closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
                x: placement.x
                y: placement.y
                background: Item {}
                contentItem: EverythingElseDetail {
                    detail: EverythingElseDetailModel {
                        page: nested.page
                        map: map
                        tileID: popover.tileID
                    }
                }
                onClosed: {
                    map.setTileOpen(tileID, false)
                    if (area.keyOpenedID === tileID)
                        area.focusTileAt(map.tileIndex(tileID))
                    area.keyOpenedID = ""
                }
                Connections {
                    target: map
                    function onOpenedChanged() {
                        if (map.openedID !== "" && !(popover.opened && popover.tileID === map.openedID)) {
                            popover.tileID = map.openedID
                            popover.open()
                        } else if (map.openedID === "" && popover.opened) {
                            popover.close()
                        }
                    }
                }
            }
        }
    }

    ScanRowContextMenu {
        id: menu
        objectName: "everythingElse.menu"
        property string tileID
        function openFor(id: string, item: Item, x: real, y: real) {
            menu.tileID = id
            // qmllint disable type
            const entries = map.menuEntries(id).map((entry, index) => entry.kind === "divider"
                                                    ? { kind: "separator" }
                                                    : { kind: "action", title: entry.title, path: String(index) })
            // qmllint enable type
            menu.openWith(entries, item, x, y)
        }
        onEntryChosen: path => map.triggerMenuEntry(menu.tileID, parseInt(path))
    }

    Row {
        objectName: "everythingElse.lockedLine"
        visible: nested.page.lockedLine !== ""
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: lockedText.text
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            systemImage: "lock"
            size: 11
            color: AppColors.textTertiary
        }
        Text {
            id: lockedText
            objectName: "everythingElse.lockedLine.text"
            text: nested.page.lockedLine
            font: AppStyle.metadata
            color: AppColors.textTertiary
        }
    }
}
