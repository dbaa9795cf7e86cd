import QtQuick
import Vantorel

// The arrival of a result row (a list's `add` transition): from transparent,
// 12 points low and 1.5 % smaller into place; a plain fade with motion
// reduced. Long lists drop the starting blur.
//
// The rise moves the row's own `arrivalOffset` (the delegate applies it as
// a translation), never its `y`: the list owns `y`, and one transition runs
// for every row added in a batch, so a `y` animation bound to the
// transition's destination sends rows added together to one place.
Transition {
    id: insertion

    readonly property var start: Motion.rowAppearance(false)

    ParallelAnimation {
        NumberAnimation { property: "opacity"; from: insertion.start.opacity; to: 1; duration: 300; easing.type: Easing.OutQuad }
        NumberAnimation {
            property: "arrivalOffset"
            from: Motion.reduced ? 0 : insertion.start.yOffset
            to: 0
            duration: Motion.reduced ? 0 : 300
            easing.type: Easing.OutQuad
        }
        NumberAnimation { property: "scale"; from: Motion.reduced ? 1 : insertion.start.scale; to: 1; duration: 300; easing.type: Easing.OutQuad }
    }
}
