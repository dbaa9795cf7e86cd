import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import Vantorel

// The System Data card's row for the local snapshots: tile, title with its
// info button, the detail line, and Remove (with its confirmation) or
// "Open Disk Utility". The row model decides; this lays out.
Item {
    id: row

    required property OverviewSnapshotRowModel model
    property bool emphasized: false

    objectName: "overview.snapshotRow"
    implicitHeight: Math.max(tile.height, texts.implicitHeight) + 24
    Accessible.role: Accessible.Grouping
    Accessible.name: Strings.localized("Time Machine snapshots") + ", " + row.model.detail

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: AppColors.fillSecondary
        opacity: row.emphasized ? 0.5 : 0
    }

    OverviewIconTile {
        id: tile
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        symbol: "clock.arrow.circlepath"
        // qmllint disable type
        color: AppColors.chart.everythingElse
        // qmllint enable type
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Strings.localized("Time Machine snapshots")
                font: AppStyle.headline
                color: AppColors.textPrimary
            }
            Basic.ToolButton {
                id: infoButton
                objectName: "overview.snapshotRow.info"
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                padding: 0
                background: null
                contentItem: Symbol {
                    systemImage: "info.circle"
                    size: 12
                    color: AppColors.textTertiary
                }
                Accessible.name: Strings.localized("About Time Machine snapshots")
                Basic.ToolTip.visible: hovered
                Basic.ToolTip.text: Strings.localized("What are Time Machine snapshots?")
                onClicked: infoPopup.open()

                Popup {
                    id: infoPopup
                    objectName: "overview.snapshotRow.infoPopover"
                    y: infoButton.height + 6
                    x: (infoButton.width - width) / 2
                    margins: 8
                    padding: 16
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                    background: Rectangle {
                        radius: 12
                        color: AppColors.surfaceRaised
                        border.color: AppColors.borderSubtle
                    }
                    contentItem: Text {
                        width: 320 - 32
                        text: row.model.info
                        font: AppStyle.callout
                        color: AppColors.textSecondary
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }
        Text {
            objectName: "overview.snapshotRow.detail"
            width: parent.width
            text: row.model.detail
            font: AppStyle.callout
            color: AppColors.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: row.model.trailing === "remove" ? removeButton.width
               : row.model.trailing === "diskUtility" ? diskUtilityButton.width : 0
        height: Math.max(removeButton.height, diskUtilityButton.height)

        AppButton {
            id: removeButton
            objectName: "overview.snapshotRow.remove"
            anchors.right: parent.right
            visible: row.model.trailing === "remove"
            size: ButtonSize.Small
            enabled: !row.model.isRemoving
            text: row.model.removeTitle
            contentItem: CleaningButtonLabel {
                title: row.model.removeTitle
                isCleaning: row.model.isRemoving
                font: removeButton.font
                color: removeButton.foregroundColor
            }
            Basic.ToolTip.visible: hovered
            Basic.ToolTip.text: Strings.localized("Remove the snapshots Time Machine no longer needs")
            onClicked: row.model.beginRemoval()

            Popup {
                id: confirmation
                objectName: "overview.snapshotConfirmation"
                y: removeButton.height + 6
                x: removeButton.width - width
                visible: row.model.hasPlan
                focus: true
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                onClosed: if (row.model.hasPlan) row.model.cancelRemoval()
                margins: 8
                padding: 24
                background: Rectangle {
                    radius: 12
                    color: AppColors.surfaceRaised
                    border.color: AppColors.borderSubtle
                }
                contentItem: Column {
                    width: 460 - 48
                    spacing: 16
                    Column {
                        width: parent.width
                        spacing: 4
                        Text {
                            objectName: "overview.snapshotConfirmation.title"
                            width: parent.width
                            text: row.model.confirmationTitle
                            font: AppStyle.sectionTitle
                            color: AppColors.textPrimary
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            width: parent.width
                            text: row.model.confirmationText
                            font: AppStyle.callout
                            color: AppColors.textSecondary
                            wrapMode: Text.WordWrap
                        }
                    }
                    Item {
                        width: parent.width
                        height: answers.height
                        AppButton {
                            objectName: "overview.snapshotConfirmation.diskUtility"
                            anchors.verticalCenter: parent.verticalCenter
                            role: ButtonRole.Quiet
                            size: ButtonSize.Small
                            text: Strings.localized("Open Disk Utility")
                            Basic.ToolTip.visible: hovered
                            Basic.ToolTip.text: row.model.confirmationDiskUtilityHelp
                            onClicked: row.model.openDiskUtilityFromConfirmation()
                        }
                        Row {
                            id: answers
                            anchors.right: parent.right
                            spacing: 8
                            AppButton {
                                objectName: "overview.snapshotConfirmation.cancel"
                                text: Strings.localized("Cancel")
                                onClicked: row.model.cancelRemoval()
                            }
                            AppButton {
                                objectName: "overview.snapshotConfirmation.confirm"
                                role: ButtonRole.Destructive
                                text: Strings.localized("Remove Snapshots")
                                onClicked: row.model.confirmRemoval()
                            }
                        }
                    }
                }
            }
        }
        AppButton {
            id: diskUtilityButton
            objectName: "overview.snapshotRow.diskUtility"
            anchors.right: parent.right
            visible: row.model.trailing === "diskUtility"
            size: ButtonSize.Small
            text: Strings.localized("Open Disk Utility")
            Basic.ToolTip.visible: hovered
            Basic.ToolTip.text: row.model.diskUtilityHelp
            onClicked: row.model.openDiskUtility()
        }
    }
}
