import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import Vantorel

// The System Data card's row for the on-device models: tile, title with
// its info button, the detail line, and the controls of the moment, with
// the confirmation before a removal. The row model decides; this lays out.
Item {
    id: row

    required property OverviewModelsRowModel model

    objectName: "overview.modelsRow"
    implicitHeight: Math.max(tile.height, texts.implicitHeight) + 24
    Accessible.role: Accessible.Grouping
    Accessible.name: Strings.localized("Apple Intelligence models") + ", " + row.model.detail

    // The row's tasks run while it is on screen.
    WindowArrival { onArrived: row.model.appear() }
    Component.onDestruction: row.model.leave()

    component Breakdown: Column {
        id: breakdown
        property var lines: []
        spacing: 8
        Text {
            text: Strings.localized("Models on disk")
            font: AppStyle.headline
            color: AppColors.textPrimary
        }
        Rectangle {
            width: breakdown.width
            height: breakdownLines.implicitHeight
            radius: 8
            color: AppColors.fillSecondary
            Column {
                id: breakdownLines
                width: parent.width
                Repeater {
                    model: breakdown.lines
                    Column {
                        id: line
                        required property var modelData
                        required property int index
                        // qmllint disable unqualified
                        readonly property bool isTotal: line.index === breakdown.lines.length - 1
                        width: breakdownLines.width
                        // qmllint enable unqualified
                        InsetCardDivider {
                            width: parent.width
                            visible: line.index > 0
                        }
                        Item {
                            width: parent.width
                            height: Math.max(label.implicitHeight, value.implicitHeight) + 16
                            Text {
                                id: label
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                text: line.modelData.label
                                font: AppStyle.callout
                                color: AppColors.textPrimary
                            }
                            Text {
                                id: value
                                objectName: "overview.modelsBreakdown.value." + line.index
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                text: line.modelData.value
                                font: line.isTotal ? AppStyle.weight(AppStyle.numbers(AppStyle.callout), Font.DemiBold)
                                                   : AppStyle.numbers(AppStyle.callout)
                                color: line.isTotal ? AppColors.textPrimary : AppColors.textSecondary
                            }
                        }
                    }
                }
            }
        }
    }

    Item {
        id: tile
        x: 14
        width: 32
        height: 32
        anchors.verticalCenter: parent.verticalCenter
        Rectangle {
            anchors.fill: parent
            radius: 7.28
            // qmllint disable type
            color: AppColors.chart.everythingElse
            // qmllint enable type
        }
        OverviewModelsMark {
            anchors.centerIn: parent
            width: 16
            height: 16
        }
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
                text: Strings.localized("Apple Intelligence models")
                font: AppStyle.headline
                color: AppColors.textPrimary
            }
            Basic.ToolButton {
                id: infoButton
                objectName: "overview.modelsRow.info"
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
                Accessible.name: Strings.localized("About the Apple Intelligence models")
                Basic.ToolTip.visible: hovered
                Basic.ToolTip.text: Strings.localized("What are the Apple Intelligence models?")
                onClicked: infoPopup.open()

                Popup {
                    id: infoPopup
                    objectName: "overview.modelsRow.infoPopover"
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
                    contentItem: Column {
                        width: 400 - 32
                        spacing: 16
                        Text {
                            width: parent.width
                            text: row.model.info
                            font: AppStyle.callout
                            color: AppColors.textSecondary
                            wrapMode: Text.WordWrap
                        }
                        Breakdown {
                            width: parent.width
                            lines: row.model.breakdown
                        }
                    }
                }
            }
        }
        Text {
            objectName: "overview.modelsRow.detail"
            width: parent.width
            text: row.model.detail
            font: AppStyle.callout
            color: AppColors.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        AppButton {
            objectName: "overview.modelsRow.cancel"
            visible: row.model.controlKind === "cancel"
            role: ButtonRole.Quiet
            size: ButtonSize.Small
            text: Strings.localized("Cancel")
            onClicked: row.model.cancelWaiting()
        }
        AppButton {
            objectName: "overview.modelsRow.stop"
            visible: row.model.controlKind === "stop"
            role: ButtonRole.Quiet
            size: ButtonSize.Small
            enabled: row.model.stopEnabled
            text: row.model.stopTitle
            Basic.ToolTip.visible: hovered
            Basic.ToolTip.text: Strings.localized("Stop before Brisklet asks macOS to release the next set")
            onClicked: row.model.stop()
        }
        AppButton {
            id: workingButton
            objectName: "overview.modelsRow.working"
            visible: row.model.controlKind === "working"
            size: ButtonSize.Small
            enabled: false
            text: Strings.localized("Working...")
            contentItem: CleaningButtonLabel {
                title: Strings.localized("Working...")
                isCleaning: true
                font: workingButton.font
                color: workingButton.foregroundColor
            }
        }
        AppButton {
            objectName: "overview.modelsRow.downloadAgain"
            visible: row.model.controlKind === "idle" && row.model.showsDownloadAgain
            size: ButtonSize.Small
            text: Strings.localized("Download Again")
            Basic.ToolTip.visible: hovered
            Basic.ToolTip.text: Strings.localized("Remove the profile and ask macOS to download the models again")
            onClicked: row.model.downloadAgain()
        }
        AppButton {
            id: removeButton
            objectName: "overview.modelsRow.remove"
            visible: row.model.controlKind === "idle" && row.model.showsRemove
            size: ButtonSize.Small
            text: Strings.localized("Remove")
            Basic.ToolTip.visible: hovered
            Basic.ToolTip.text: Strings.localized("Remove the models and stop macOS downloading them again")
            onClicked: row.model.beginRemoval()

            Popup {
                id: confirmation
                objectName: "overview.modelsConfirmation"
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
                    width: 480 - 48
                    spacing: 16
                    Column {
                        width: parent.width
                        spacing: 4
                        Text {
                            width: parent.width
                            text: Strings.localized("Remove the Apple Intelligence models?")
                            font: AppStyle.sectionTitle
                            color: AppColors.textPrimary
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            objectName: "overview.modelsConfirmation.size"
                            width: parent.width
                            text: row.model.planSizeLine
                            font: AppStyle.callout
                            color: AppColors.textSecondary
                            wrapMode: Text.WordWrap
                        }
                    }
                    Breakdown {
                        width: parent.width
                        lines: row.model.planBreakdown
                    }
                    Column {
                        width: parent.width
                        spacing: 4
                        Text {
                            width: parent.width
                            text: Strings.localized("Until you download them again, these stop working:")
                            font: AppStyle.callout
                            color: AppColors.textPrimary
                            wrapMode: Text.WordWrap
                        }
                        Repeater {
                            model: row.model.consequences
                            Text {
                                required property string modelData
                                width: parent.width
                                text: modelData
                                font: AppStyle.callout
                                color: AppColors.textSecondary
                                wrapMode: Text.WordWrap
                            }
                        }
                    }
                    Text {
                        objectName: "overview.modelsConfirmation.accounts"
                        width: parent.width
                        visible: text !== ""
                        text: row.model.planAccountsLine
                        font: AppStyle.callout
                        color: AppColors.textSecondary
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        width: parent.width
                        text: Strings.localized("The models don't go to the Trash. macOS deletes them permanently, and Download Again fetches them from Apple.")
                        font: AppStyle.callout
                        color: AppColors.textPrimary
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        width: parent.width
                        text: Strings.localized("macOS will ask you to install a profile. It stops the models from downloading again. To get them back, click Download Again. The profile is listed in System Settings > General > Device Management.")
                        font: AppStyle.callout
                        color: AppColors.textSecondary
                        wrapMode: Text.WordWrap
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        AppButton {
                            objectName: "overview.modelsConfirmation.cancel"
                            text: Strings.localized("Cancel")
                            onClicked: row.model.cancelRemoval()
                        }
                        AppButton {
                            objectName: "overview.modelsConfirmation.confirm"
                            role: ButtonRole.Destructive
                            text: Strings.localized("Remove Models")
                            onClicked: row.model.confirmRemoval()
                        }
                    }
                }
            }
        }
    }
}
