pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic as Basic

// The right-click menu of a result row. Its entries come from the row's
// owner each time it opens, as a list of {kind: "action" | "submenu" |
// "separator", title, path, entries}; choosing an action reports its path,
// which the owner runs. An empty list opens nothing.
Basic.Menu {
    id: menu

    signal entryChosen(string path)

    // Fills the menu with `entries` and opens it at (x, y) of `item`;
    // false when there was nothing to show.
    function openWith(entries: var, item: Item, x: real, y: real): bool {
        clearEntries()
        if (!entries || entries.length === 0)
            return false
        addEntries(menu, entries)
        menu.popup(item, x, y)
        return true
    }

    function addEntries(target: Basic.Menu, entries: var) {
        for (const entry of entries) {
            if (entry.kind === "separator") {
                target.addItem(separatorEntry.createObject(target.contentItem))
            } else if (entry.kind === "submenu") {
                const nested = submenuEntry.createObject(menu, { title: entry.title })
                addEntries(nested, entry.entries)
                target.addMenu(nested)
                submenus.push(nested)
            } else {
                target.addItem(actionEntry.createObject(target.contentItem, { text: entry.title, path: entry.path }))
            }
        }
    }

    property var submenus: []

    function clearEntries() {
        while (menu.count > 0)
            menu.removeItem(menu.itemAt(0))
        for (const nested of submenus)
            nested.destroy()
        submenus = []
    }

    Component {
        id: actionEntry
        Basic.MenuItem {
            id: entry
            property string path
            onTriggered: menu.entryChosen(entry.path)
        }
    }
    Component {
        id: submenuEntry
        Basic.Menu {}
    }
    Component {
        id: separatorEntry
        Basic.MenuSeparator {}
    }
}
