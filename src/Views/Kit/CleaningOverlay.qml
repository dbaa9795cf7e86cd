import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// Covers a list while its findings are being cleaned: a translucent veil,
// a spinner and the message, read as one element.
Item {
    id: overlay

    property string message

    Accessible.role: Accessible.StaticText
    Accessible.name: message

    Rectangle {
        anchors.fill: parent
        color: AppColors.surfaceBase
        opacity: 0.82
    }
    MouseArea { anchors.fill: parent }  // the list below is not for clicking now
    Column {
        anchors.centerIn: parent
        spacing: 12
        Basic.BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: overlay.visible && Window.visibility !== Window.Minimized
            implicitWidth: 28
            implicitHeight: 28
            Accessible.ignored: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: overlay.message
            font: AppStyle.metadata
            color: AppColors.textSecondary
            Accessible.ignored: true
        }
    }
}
