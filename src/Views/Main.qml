import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    title: qsTr("Brisklet")
    width: 980
    height: 700
    minimumWidth: 980
    maximumWidth: 980
    minimumHeight: 560
    visible: true

    Label {
        anchors.centerIn: parent
        text: qsTr("Brisklet")
        font.pixelSize: 28
    }
}
