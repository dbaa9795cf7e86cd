import QtQuick
import Vantorel

// A circular radar: a deep red disk with three rings, a blip per symbol
// around the middle ring (clockwise from the top), the first blips showing
// the icons of `appPaths` in place of their symbols, a centre dot and a beam
// that turns once every 2.8 s while `isScanning`. Decorative only: hidden
// from assistive technologies and taking no input. With motion reduced the
// beam rests 32 degrees above the right-hand radius.
Item {
    id: radar

    property bool isScanning: false
    property var symbols: []
    // Apps whose icons may stand in for the first blips' symbols.
    property var appPaths: []
    property color sweepColor: Qt.rgba(0.34, 1.0, 0.58, 1)

    readonly property real side: Math.min(width, height)
    readonly property bool turns: isScanning && !Motion.reduced
    property real clock: Date.now() / 1000

    Accessible.ignored: true

    FrameAnimation {
        running: radar.turns && radar.visible
        onTriggered: radar.clock = Date.now() / 1000
    }

    Item {
        id: square
        width: radar.side
        height: radar.side
        anchors.centerIn: parent

        Canvas {
            id: disk
            anchors.fill: parent
            onWidthChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                const c = width / 2;
                const fill = ctx.createRadialGradient(c, c, 0, c, c, c);
                fill.addColorStop(0, Qt.rgba(0.68, 0.12, 0.21, 1));
                fill.addColorStop(1, Qt.rgba(0.28, 0.025, 0.075, 1));
                ctx.fillStyle = fill;
                ctx.beginPath();
                ctx.arc(c, c, c, 0, 2 * Math.PI);
                ctx.fill();
                ctx.lineWidth = 1;
                ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.2);
                for (const d of [0.32, 0.61, 0.9]) {
                    ctx.beginPath();
                    ctx.arc(c, c, d * width / 2 - 0.5, 0, 2 * Math.PI);
                    ctx.stroke();
                }
            }
        }

        Canvas {
            id: beam
            objectName: "scanRadar.beam"
            anchors.fill: parent
            rotation: radar.turns ? (radar.clock % 2.8) / 2.8 * 360 : -32
            onWidthChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                const c = width / 2;
                // A canvas conical gradient runs counter-clockwise from its
                // angle; mirrored, it runs clockwise from the right radius.
                ctx.translate(c, c);
                ctx.scale(1, -1);
                const wedge = ctx.createConicalGradient(0, 0, 0);
                const color = radar.sweepColor;
                wedge.addColorStop(0, Qt.rgba(color.r, color.g, color.b, 1));
                wedge.addColorStop(0.005, Qt.rgba(color.r, color.g, color.b, 0.68));
                wedge.addColorStop(0.18, Qt.rgba(color.r, color.g, color.b, 0.08));
                wedge.addColorStop(0.28, Qt.rgba(color.r, color.g, color.b, 0));
                wedge.addColorStop(1, Qt.rgba(color.r, color.g, color.b, 0));
                ctx.fillStyle = wedge;
                ctx.beginPath();
                ctx.arc(0, 0, c, 0, 2 * Math.PI);
                ctx.fill();
            }
        }

        Repeater {
            model: radar.symbols
            Rectangle {
                id: blip
                required property string modelData
                required property int index
                // qmllint disable unqualified
                readonly property real angle: 2 * Math.PI * index / radar.symbols.length - Math.PI / 2
                width: 0.19 * radar.side
                // qmllint enable unqualified
                height: width
                radius: 7
                color: Qt.rgba(0, 0, 0, 0.34)
                // qmllint disable unqualified
                x: square.width / 2 + 0.31 * radar.side * Math.cos(angle) - width / 2
                y: square.height / 2 + 0.31 * radar.side * Math.sin(angle) - height / 2
                readonly property string appPath: index < radar.appPaths.length ? radar.appPaths[index] : ""
                // qmllint enable unqualified
                InstalledAppIcon {
                    objectName: "overview.radar.appIcon"
                    anchors.fill: parent
                    visible: blip.appPath !== ""
                    bundlePath: blip.appPath
                }
                Symbol {
                    anchors.centerIn: parent
                    visible: blip.appPath === ""
                    systemImage: blip.modelData
                    // qmllint disable unqualified
                    size: 0.093 * radar.side / 1.2
                    // qmllint enable unqualified
                    color: "white"
                }
            }
        }

        Rectangle {
            anchors.centerIn: parent
            width: 6
            height: 6
            radius: 3
            color: radar.sweepColor
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.3)
            border.width: 1
        }
    }
}
