import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The foot of the sidebar: the limited-scan notice while Full Disk Access
// is missing, and the card that says how much the Trash holds. The card is
// information only.
Column {
    id: summary

    required property QtObject store
    required property QtObject trashStore
    required property bool showsLimitedScanNotice

    spacing: 12
    leftPadding: 12
    rightPadding: 12
    bottomPadding: 12

    TrashCardModel {
        id: card
        // The Trash store's C++ type is not registered with QML.
        // qmllint disable
        trashStore: summary.trashStore
        // qmllint enable
    }

    // Deleted-app reviews that cannot work come first of all.
    DeletedAppsWatcherNotice {
        // The application object's type is not registered with QML.
        // qmllint disable
        monitor: Shell.app ? Shell.app.removedAppMonitor : null
        // qmllint enable
        width: summary.width - 24
    }

    LimitedScanNotice {
        objectName: "limitedScanNotice"
        store: summary.store
        width: summary.width - 24
        visible: summary.showsLimitedScanNotice
    }

    Rectangle {
        objectName: "trashCard"
        width: summary.width - 24
        implicitHeight: cardRow.implicitHeight + 24
        radius: 14
        color: AppColors.fillSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: card.spoken

        Row {
            id: cardRow
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                systemImage: "trash"
                size: 12
                font.weight: Font.Medium
                color: AppColors.textSecondary
                Accessible.ignored: true
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Item {
                    visible: card.kind === "measuring"
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    Basic.BusyIndicator {
                        anchors.centerIn: parent
                        visible: !Motion.reduced
                        running: visible && Window.visibility !== Window.Minimized
                        scale: 0.62
                        width: 24
                        height: 24
                    }
                    Symbol {
                        anchors.centerIn: parent
                        visible: Motion.reduced
                        systemImage: "clock"
                        size: 11
                        font.weight: Font.DemiBold
                        color: AppColors.textSecondary
                    }
                }
                Text {
                    objectName: "trashSize"
                    visible: card.kind === "size"
                    text: card.sizeText
                    font: AppStyle.numbers(AppStyle.weight(AppStyle.callout, Font.DemiBold))
                    color: AppColors.textPrimary
                }
                Text {
                    objectName: "trashSentence"
                    text: card.text
                    font: AppStyle.weight(AppStyle.callout, Font.Medium)
                    color: AppColors.textSecondary
                }
            }
        }
    }
}
