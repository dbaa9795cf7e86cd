import QtQuick
import Vantorel

// The scanning radar of the Overview's hero and the protection page: a deep
// red disk with three rings, a blip per symbol around the middle ring
// (clockwise from the top), the first blips showing the icons of `appPaths`
// in place of their symbols, a centre dot and a beam that turns once every
// 2.8 s while `isScanning`. Under reduce motion the beam rests 32 degrees
// above the right-hand radius. Decorative only: hidden from assistive
// technologies and taking no input.
Item {
    id: radar

    property bool isScanning: false
    property var symbols: []
    // Apps whose icons stand in for the first blips' symbols.
    property var appPaths: []
    property color sweepColor: Qt.rgba(0.34, 1.0, 0.58, 1)
    property bool reduceMotion: Motion.reduced

    readonly property alias animating: disk.animating
    readonly property alias angle: disk.angle

    enabled: false
    Accessible.ignored: true

    ScanRadarDisk {
        id: disk
        objectName: "scanRadar.disk"
        anchors.fill: parent
        isScanning: radar.isScanning
        reduceMotion: radar.reduceMotion
        sweepColor: radar.sweepColor
        symbols: radar.symbols
        appPaths: radar.appPaths
    }

    Repeater {
        model: disk.blips
        delegate: Rectangle {
            id: blip
            required property var modelData
            readonly property string appPath: modelData.icon
            x: modelData.x
            y: modelData.y
            width: modelData.side
            height: modelData.side
            radius: 7
            color: Qt.rgba(0, 0, 0, 0.34)
            Accessible.ignored: true

            InstalledAppIcon {
                objectName: "scanRadar.appIcon"
                anchors.fill: parent
                visible: blip.appPath !== ""
                bundlePath: blip.appPath
            }
            Symbol {
                anchors.centerIn: parent
                visible: blip.appPath === ""
                systemImage: blip.modelData.symbol
                // The symbol's point size is 0.093 of the radar's side.
                size: 0.093 / 0.19 * blip.width / 1.2
                font.weight: Font.DemiBold
                color: "white"
            }
        }
    }
}
