pragma ComponentBehavior: Bound

import QtQuick
import Vantorel

// Two echo rings, the second 0.13 s after the first. Each new `generation`
// replaces both by fresh rings that play again.
Item {
    id: rings

    property color color
    property int generation: 0

    Repeater {
        model: [rings.generation + "-0", rings.generation + "-1"]
        delegate: CompletionBoltEchoRing {
            required property int index
            anchors.centerIn: parent
            color: rings.color
            delay: index === 0 ? 0 : 0.13
        }
    }
}
