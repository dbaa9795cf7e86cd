import QtQuick
import QtQuick.Controls
import QtQml.Models
import Vantorel
// The application object comes from the executable, not from this module,
// so qmllint cannot know its type.
// qmllint disable

// One menu of the window's menu bar, drawn from the command table: every
// command of that menu with its title, shortcut and enabled state.
Menu {
    id: menu

    required property string commandMenu

    // Wide enough for the widest entry with its shortcut.
    width: {
        let widest = 0
        for (let index = 0; index < menu.count; ++index) {
            const entry = menu.itemAt(index)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return Math.max(menu.implicitWidth, widest + menu.leftPadding + menu.rightPadding)
    }

    Instantiator {
        model: Shell.app.commands.menu(menu.commandMenu)
        delegate: MenuItem {
            id: entry
            required property var model
            action: Action {
                text: entry.model.title
                shortcut: entry.model.shortcut
                enabled: entry.model.enabled
                onTriggered: Shell.app.commands.run(entry.model.command)
            }
            // The title with the command's shortcut at the trailing edge,
            // which the toolkit's own entries leave out.
            contentItem: Item {
                implicitWidth: entryTitle.implicitWidth + (entryShortcut.text !== "" ? 32 + entryShortcut.implicitWidth : 0)
                implicitHeight: Math.max(entryTitle.implicitHeight, entryShortcut.implicitHeight)
                opacity: entry.enabled ? 1 : 0.45
                Text {
                    id: entryTitle
                    objectName: "menuEntryTitle"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.text
                    font: entry.font
                    color: entry.highlighted ? entry.palette.highlightedText : entry.palette.windowText
                }
                Text {
                    id: entryShortcut
                    objectName: "menuEntryShortcut"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.model.shortcut || ""
                    font: entry.font
                    color: entry.highlighted ? entry.palette.highlightedText : entry.palette.windowText
                    opacity: 0.7
                }
            }
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
