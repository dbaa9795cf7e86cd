import QtQuick
import Vantorel

// A folder tile's menu, its entries the map's.
ScanRowContextMenu {
    id: menu

    required property EverythingElseMap map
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

    objectName: "everythingElse.menu"
    parent: map
    onEntryChosen: path => map.triggerMenuEntry(menu.tileID, parseInt(path))
}
