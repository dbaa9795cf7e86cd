import QtQuick
import QtQuick.Shapes
import Vantorel

// The checkmark stroke, drawn from its left end to its right end as
// `progress` goes from 0 to 1.
Shape {
    id: mark

    property real progress: 0
    property color color: AppColors.statusSafeText
    // The stroke as drawn now: the corners of the drawn part.
    readonly property var points: Motion.checkmarkPath(width, height, progress)

    ShapePath {
        strokeWidth: 6
        strokeColor: mark.color
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        PathPolyline {
            path: mark.points
        }
    }
}
