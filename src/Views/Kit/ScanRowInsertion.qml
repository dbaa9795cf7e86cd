import QtQuick
import Vantorel

// The arrival of a result row (a list's `add` transition): from transparent,
// 12 points low and 1.5 % smaller into place; a plain fade with motion
// reduced. Long lists drop the starting blur.
Transition {
    id: insertion

    readonly property var start: Motion.rowAppearance(false)

    ParallelAnimation {
        NumberAnimation { property: "opacity"; from: insertion.start.opacity; to: 1; duration: 300; easing.type: Easing.OutQuad }
        NumberAnimation {
            property: "y"
            from: ViewTransition.destination.y + (Motion.reduced ? 0 : insertion.start.yOffset)
            to: ViewTransition.destination.y
            duration: Motion.reduced ? 0 : 300
            easing.type: Easing.OutQuad
        }
        NumberAnimation { property: "scale"; from: Motion.reduced ? 1 : insertion.start.scale; to: 1; duration: 300; easing.type: Easing.OutQuad }
    }
}
