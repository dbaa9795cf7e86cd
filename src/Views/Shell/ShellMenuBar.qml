import QtQuick
import QtQuick.Controls
import QtQml.Models
import Vantorel

// The window's menu bar: a closed menu leaves it at rest, its title no
// longer highlighted, so the next click on any title opens that menu.
MenuBar {
    id: bar

    // After the close has run its course: moving to the next menu closes
    // one and opens the other, which leaves nothing to settle.
    Timer {
        id: settleLater
        interval: 0
        onTriggered: MenuBarState.settle(bar)
    }

    // The models module is not in qmllint's view of this module's imports.
    // qmllint disable
    Instantiator {
        model: bar.menus
        delegate: Connections {
            required property var modelData
            target: modelData
            function onClosed() {
                settleLater.restart()
            }
        }
    }
    // qmllint enable
}
