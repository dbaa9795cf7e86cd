import QtQuick

// The ring of the completion badges: a circle filling the frame, stroked
// 5 points wide centred on its outline.
Rectangle {
    property color strokeColor

    anchors.fill: parent
    anchors.margins: -2.5
    radius: width / 2
    color: "transparent"
    border.width: 5
    border.color: Qt.rgba(strokeColor.r, strokeColor.g, strokeColor.b, 0.92)
}
