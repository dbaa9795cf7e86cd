import QtQuick
import Vantorel

// A light band that sweeps over skeleton shapes every 1.5 s. Place it over
// the skeletons (`anchors.fill`): the band, white at 0.1 in its middle, stays
// inside their bounds and takes no clicks. Not drawn while motion is reduced.
Item {
    id: shimmer

    property real phase
    readonly property bool active: !Motion.reduced

    visible: active
    enabled: false
    clip: true

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1500
        loops: Animation.Infinite
        running: shimmer.active && shimmer.visible && shimmer.Window.visibility !== Window.Minimized
    }

    Rectangle {
        objectName: "band"
        width: shimmer.width
        height: shimmer.height
        x: Motion.shimmerBandOffset(shimmer.phase, shimmer.width)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.1) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
