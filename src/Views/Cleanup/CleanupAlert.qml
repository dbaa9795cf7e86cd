import QtQuick
import QtQuick.Layouts
import Vantorel

// One of the window's alerts: a title, a message, a cancel button
// (Escape) when the alert has one, and its default button (Return).
WindowSheet {
    id: alert

    property string key
    property string title
    property string message
    property string cancelTitle
    property string confirmTitle
    // The confirmation alerts' default button is destructive.
    property bool destructive: cancelTitle !== ""

    signal cancelRequested()
    signal confirmRequested()

    objectName: "alert." + key
    onKeyPressed: event => {
        if (event.key === Qt.Key_Escape) {
            if (alert.cancelTitle !== "")
                alert.cancelRequested()
            else
                alert.confirmRequested()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            alert.confirmRequested()
            event.accepted = true
        }
    }

    Item {
        implicitWidth: 420
        implicitHeight: body.implicitHeight + 48
        ColumnLayout {
            id: body
            anchors.fill: parent
            anchors.margins: 24
            spacing: 12

            Text {
                objectName: "alert." + alert.key + ".title"
                text: alert.title
                font: AppStyle.headline
                color: AppColors.textPrimary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Text {
                objectName: "alert." + alert.key + ".message"
                visible: text !== ""
                text: alert.message
                font: AppStyle.callout
                color: AppColors.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 12
                Layout.topMargin: 8
                Item { Layout.fillWidth: true }
                AppButton {
                    objectName: "alert." + alert.key + ".cancel"
                    visible: alert.cancelTitle !== ""
                    text: alert.cancelTitle
                    role: ButtonRole.Secondary
                    onClicked: alert.cancelRequested()
                }
                AppButton {
                    objectName: "alert." + alert.key + ".confirm"
                    text: alert.confirmTitle
                    role: alert.destructive ? ButtonRole.Destructive : ButtonRole.Primary
                    onClicked: alert.confirmRequested()
                }
            }
        }
    }
}
