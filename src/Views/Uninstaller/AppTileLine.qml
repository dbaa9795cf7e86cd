pragma ComponentBehavior: Bound
import QtQuick
import Vantorel

// One line of the uninstaller's grid: up to four tiles in four equal
// columns, the cells after the last tile left empty so every tile keeps
// its width. The tiles stay while their values change, so a tick only
// repaints them.
Item {
    id: tileLine

    // The line's cells, each with the roles of the uninstaller's app rows.
    property var cells: []
    property real spacing: 12
    // A function of a row id giving that tile's context menu entries.
    property var menuEntriesOf: null

    // A tile clicked (by its row id), or a suite's indicator.
    signal cellToggled(string rowID)
    signal groupToggled(string rowID)
    signal menuEntryChosen(string rowID, string path)
    // An arrow key on the tile in `column`.
    signal navigated(int column, int key)

    // Gives the tile in `column` the keyboard focus.
    function focusCell(column: int) {
        const slot = slots.itemAt(Math.max(0, Math.min(column, tileLine.cells.length - 1)))
        if (slot) slot.tile.forceActiveFocus(Qt.TabFocusReason)
    }

    implicitHeight: 148

    Repeater {
        id: slots
        model: 4
        delegate: Item {
            id: slot
            required property int index
            readonly property var cell: index < tileLine.cells.length ? tileLine.cells[index] : null
            readonly property Item tile: cellTile
            x: index * (width + tileLine.spacing)
            width: (tileLine.width - 3 * tileLine.spacing) / 4
            height: tileLine.height
            Accessible.ignored: slot.cell === null

            AppTile {
                id: cellTile
                anchors.fill: parent
                visible: slot.cell !== null
                objectName: slot.cell ? cellTile.findName : ""
                rowID: slot.cell ? slot.cell.rowID : ""
                kind: slot.cell ? slot.cell.kind : "app"
                name: slot.cell ? slot.cell.name : ""
                bundlePath: slot.cell ? slot.cell.bundlePath : ""
                sizeText: slot.cell ? slot.cell.sizeText : ""
                isSizePending: slot.cell ? slot.cell.isSizePending : false
                isFromLastScan: slot.cell ? slot.cell.isFromLastScan : false
                isSelected: slot.cell ? slot.cell.isSelected : false
                groupState: slot.cell ? slot.cell.groupState : 0
                detail: slot.cell ? slot.cell.detail : ""
                countLine: slot.cell ? slot.cell.countLine : ""
                activity: slot.cell ? slot.cell.activity : ""
                isExpanded: slot.cell ? slot.cell.isExpanded : false
                isSelectable: slot.cell ? slot.cell.isSelectable : false
                accessibleValue: slot.cell ? slot.cell.accessibleValue : ""
                fan: slot.cell ? slot.cell.fan : []
                driveLabel: slot.cell ? slot.cell.driveLabel : ""
                menuEntries: typeof tileLine.menuEntriesOf === "function"
                             ? function () { return tileLine.menuEntriesOf(cellTile.rowID) } : null
                onToggled: tileLine.cellToggled(cellTile.rowID)
                onGroupToggled: tileLine.groupToggled(cellTile.rowID)
                onMenuEntryChosen: path => tileLine.menuEntryChosen(cellTile.rowID, path)
                onNavigated: key => tileLine.navigated(slot.index, key)
            }
        }
    }
}
