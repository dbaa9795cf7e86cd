pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Shapes
import Vantorel

// An activity ring around a symbol: a track, an arc that makes one eased turn
// every 1.1 s, and the symbol, both in the activity gradient. The arc rests
// at twelve o'clock while motion is reduced. Its picture is a function of the
// clock, so two rings on screen turn in step. The arc and the symbol are
// filled shapes so the gradient needs no shader effect.
Item {
    id: ring

    property string symbol: "magnifyingglass"
    property bool compact: false
    property real angle: Motion.scanRingAngle(Date.now() / 1000)

    readonly property var gradient: AppColors.activityGradient
    readonly property real lineWidth: 2.5
    readonly property real inset: 1.25
    readonly property real size: Math.min(width, height) - 2 * inset
    readonly property real arcRadius: (size - lineWidth) / 2
    readonly property real sweep: 0.28 * 360

    implicitWidth: 15
    implicitHeight: 15
    Accessible.ignored: true

    FrameAnimation {
        running: ring.visible && !Motion.reduced && ring.Window.visibility !== Window.Minimized
        onTriggered: ring.angle = Motion.scanRingAngle(Date.now() / 1000)
    }
    Connections {
        target: Motion
        function onReducedChanged() { ring.angle = Motion.scanRingAngle(Date.now() / 1000) }
    }

    component ActivityFill: LinearGradient {
        x1: 0; y1: ring.height / 2
        x2: ring.width; y2: ring.height / 2
        GradientStop { position: ring.gradient.stops[0].position; color: ring.gradient.stops[0].color }
        GradientStop { position: ring.gradient.stops[1].position; color: ring.gradient.stops[1].color }
        GradientStop { position: ring.gradient.stops[2].position; color: ring.gradient.stops[2].color }
        GradientStop { position: ring.gradient.stops[3].position; color: ring.gradient.stops[3].color }
        GradientStop { position: ring.gradient.stops[4].position; color: ring.gradient.stops[4].color }
    }

    Rectangle {
        anchors.centerIn: parent
        width: ring.size
        height: ring.size
        radius: width / 2
        color: "transparent"
        border.width: ring.lineWidth
        border.color: AppColors.borderStrong
    }

    // The arc as a filled band with round ends, from 12 o'clock clockwise,
    // turned by the angle (which starts at -90 for 12 o'clock).
    Shape {
        anchors.fill: parent
        rotation: ring.angle + 90
        ShapePath {
            id: band
            readonly property real cx: ring.width / 2
            readonly property real cy: ring.height / 2
            readonly property real outer: ring.arcRadius + ring.lineWidth / 2
            readonly property real inner: ring.arcRadius - ring.lineWidth / 2
            readonly property real end: (-90 + ring.sweep) * Math.PI / 180

            strokeColor: "transparent"
            fillGradient: ActivityFill {}
            PathAngleArc { centerX: band.cx; centerY: band.cy; radiusX: band.outer; radiusY: band.outer
                           startAngle: -90; sweepAngle: ring.sweep }
            PathArc { x: band.cx + band.inner * Math.cos(band.end); y: band.cy + band.inner * Math.sin(band.end)
                      radiusX: ring.lineWidth / 2; radiusY: ring.lineWidth / 2 }
            PathAngleArc { centerX: band.cx; centerY: band.cy; radiusX: band.inner; radiusY: band.inner
                           startAngle: -90 + ring.sweep; sweepAngle: -ring.sweep; moveToStart: false }
            PathArc { x: band.cx; y: band.cy - band.outer
                      radiusX: ring.lineWidth / 2; radiusY: ring.lineWidth / 2 }
        }
    }

    // The symbol, scaled to fit inside its padding.
    Shape {
        id: symbolShape
        anchors.fill: parent
        readonly property real room: Math.max(1, ring.size - 2 * (ring.compact ? 4 : 16))
        TextMetrics {
            id: glyphBox
            font.family: Symbols.fontFamily
            font.pixelSize: Math.round(symbolShape.room)
            text: Symbols.glyph(ring.symbol)
        }
        ShapePath {
            strokeColor: "transparent"
            fillGradient: ActivityFill {}
            PathText {
                font: glyphBox.font
                text: glyphBox.text
                x: (ring.width - glyphBox.tightBoundingRect.width) / 2 - glyphBox.tightBoundingRect.x
                y: (ring.height - glyphBox.tightBoundingRect.height) / 2 - glyphBox.tightBoundingRect.y - glyphBox.font.pixelSize
            }
        }
    }
}
