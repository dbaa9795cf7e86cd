pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The map card: the tiles drawn by one item, an undrawn item over each tile
// for clicks, keys and the automation, the hover label, the start prompt,
// the glass, the open tile's panel and its menu (the hover label, the panel
// and the menu made after the first frame); below it, the groups that could
// not be measured without Full Disk Access.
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
                fillColor: AppColors.surfaceRaised
                page: nested.page
            }

            // The tile the keyboard is on, for its ring; the panel hands the
            // focus back to the tile it was opened from by key.
            readonly property Item focusedTile: {
                const focused = area.Window.activeFocusItem
                return focused && focused.parent === area && focused.objectName.startsWith("everythingElse.tile.")
                       ? focused : null
            }
            property string keyOpenedID
            readonly property string tileHint: Strings.localized("Shows what this is and what you can do about it")

            function focusTileAt(index: int) {
                const target = index >= 0 ? tileRepeater.itemAt(index) : null
                if (target)
                    target.forceActiveFocus(Qt.TabFocusReason)
            }

            // The keys of the focused tile: its items hold no handler of
            // their own, so what they leave comes here.
            Keys.onPressed: event => {
                const tile = area.focusedTile
                if (!tile)
                    return
                const id = tile.tileID
                if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                    tile.showMenu(tile.width / 2, tile.height / 2)
                    event.accepted = true
                } else if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    area.keyOpenedID = id
                    map.openTile(id)
                    event.accepted = true
                } else if (event.modifiers === Qt.NoModifier || event.modifiers === Qt.KeypadModifier) {
                    const next = map.focusTarget(id, event.key)
                    if (next >= 0) {
                        area.focusTileAt(next)
                        event.accepted = true
                    }
                }
            }

            // One undrawn item per tile, for the keyboard, the accessibility
            // tree and the automation: a few bindings each and no handler,
            // since a new layout may bring a hundred of them at once.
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
                    readonly property string text: accessibleName

                    objectName: "everythingElse.tile." + tileID
                    x: tileX
                    y: tileY
                    width: tileWidth
                    height: tileHeight
                    activeFocusOnTab: opensPanel
                    Accessible.role: Accessible.Button
                    Accessible.name: accessibleName
                    Accessible.description: area.tileHint
                    Accessible.ignored: !opensPanel

                    function showMenu(x: real, y: real) {
                        if (map.tileHasMenuAt(map.tileIndex(tile.tileID)))
                            area.openMenu(tile.tileID, tile, x, y)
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
                // Coming in reports no move: the tile it lands on is
                // hovered from the start.
                onEntered: map.hoverAt(mouseX, mouseY)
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
                        area.openMenu(map.tileIDAt(index), target, mouse.x - target.x, mouse.y - target.y)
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
                running: visible && Window.visibility !== Window.Minimized
            }

            EverythingElseStatus {
                readonly property rect room: map.promptRect
                visible: map.showsPrompt
                width: Math.min(360, room.width - 32)
                x: room.x + (room.width - width) / 2
                y: room.y + (room.height - implicitHeight) / 2
                onMeasure: nested.page.measureAgain()
            }

            // The title and size of a tile too small for them, beside the
            // pointer.
            Loader {
                id: hoverLabelLoader
            }

            EverythingElseGlass {
                anchors.fill: parent
                page: nested.page
                opacity: map.isUnderGlass ? 1 : 0
                // Fading in, it takes the pointer from the start: no click
                // reaches a tile while the map is being measured. Fading
                // out, it no longer does: the prompt below it answers at once.
                visible: opacity > 0 || map.isUnderGlass
                enabled: map.isUnderGlass
                Behavior on opacity {
                    enabled: !Motion.reduced
                    NumberAnimation { duration: 400; easing.type: Easing.InOutQuad }
                }
            }

            // The open tile's panel and the tiles' menu.
            Loader {
                id: panelLoader
                Connections {
                    target: panelLoader.item
                    function onClosedFor(tileID: string) {
                        if (area.keyOpenedID === tileID)
                            area.focusTileAt(map.tileIndex(tileID))
                        area.keyOpenedID = ""
                    }
                }
            }
            Loader {
                id: menuLoader
            }
            function openMenu(id: string, target: Item, x: real, y: real) {
                area.make(menuLoader, true)
                const menu = menuLoader.item as EverythingElseTileMenu
                menu.openFor(id, target, x, y)
            }

            // What only a pointer or a key shows (the hover label, the open
            // tile's panel, the tiles' menu) is not in the map's first frame:
            // each is made in the window's idle time once the tiles are
            // drawn, and at once when it is wanted sooner.
            function make(later: Loader, now: bool) {
                if (now)
                    later.asynchronous = false
                if (later.source != "")
                    return
                later.asynchronous = !now
                if (later === hoverLabelLoader)
                    later.setSource("qrc:/Vantorel/EverythingElse/EverythingElseHoverLabel.qml", { "map": map })
                else if (later === panelLoader)
                    later.setSource("qrc:/Vantorel/EverythingElse/EverythingElseTilePanel.qml",
                                    { "map": map, "page": nested.page })
                else
                    later.setSource("qrc:/Vantorel/EverythingElse/EverythingElseTileMenu.qml", { "map": map })
            }
            Connections {
                target: map
                function onIsDrawnChanged() {
                    area.make(hoverLabelLoader, false)
                    area.make(panelLoader, false)
                    area.make(menuLoader, false)
                }
                function onOpenedChanged() {
                    if (map.openedID !== "")
                        area.make(panelLoader, true)
                }
                function onHoverChanged() {
                    if (map.showsHoverLabel)
                        area.make(hoverLabelLoader, true)
                }
            }
        }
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
