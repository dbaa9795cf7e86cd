import QtQuick
import Vantorel

// The icon of a navigation row: the outline symbol, cross-fading to the
// filled one (growing from 86 %) when the row becomes selected.
Item {
    id: icon

    property string systemImage
    property color tint
    property bool isSelected: false
    // Progress of the outline-to-filled cross-fade, 0 to 1.
    property real fillProgress: isSelected ? 1 : 0

    readonly property string filledSystemImage: systemImage + ".fill"

    implicitWidth: 27
    implicitHeight: 25

    function setFillProgressWithoutAnimation(value) {
        fillSpring.stop()
        fillProgress = value
    }

    function updateFillProgress(selected) {
        if (Motion.reduced || !selected) {
            setFillProgressWithoutAnimation(selected ? 1 : 0)
            return
        }
        setFillProgressWithoutAnimation(0)
        fillSpring.start()
    }

    Component.onCompleted: setFillProgressWithoutAnimation(isSelected ? 1 : 0)
    onIsSelectedChanged: updateFillProgress(isSelected)
    onSystemImageChanged: setFillProgressWithoutAnimation(isSelected ? 1 : 0)

    SpringNumberAnimation {
        id: fillSpring
        target: icon
        property: "fillProgress"
        to: 1
        response: 0.2
        dampingFraction: 0.85
    }

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: Qt.rgba(icon.tint.r, icon.tint.g, icon.tint.b, 0.15)
    }
    Symbol {
        anchors.centerIn: parent
        systemImage: icon.systemImage
        size: AppStyle.rowTitle.pixelSize
        color: icon.tint
        opacity: 1 - icon.fillProgress
    }
    Symbol {
        objectName: "filledSymbol"
        anchors.centerIn: parent
        systemImage: icon.filledSystemImage
        size: AppStyle.rowTitle.pixelSize
        color: icon.tint
        opacity: icon.fillProgress
        scale: 0.86 + 0.14 * icon.fillProgress
    }
}
