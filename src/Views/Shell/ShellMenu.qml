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

    Instantiator {
        model: Shell.app.commands.menu(menu.commandMenu)
        delegate: MenuItem {
            required property var model
            action: Action {
                text: model.title
                shortcut: model.shortcut
                enabled: model.enabled
                onTriggered: Shell.app.commands.run(model.command)
            }
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
