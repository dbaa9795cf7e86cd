pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The review of a command-line tool removal, followed to its end: a card
// per tool (what moves to the Trash or what its package manager removes,
// and, once running, each tool's outcome), the refusal of an earlier try,
// and the footer of the phase. Everything is redrawn from the store's plan.
WindowSheet {
    id: sheet

    // The central store; its tool removal plan is read from it.
    property QtObject store: null
    readonly property CommandLineToolSheetModel viewModel: CommandLineToolSheetModel {
        // qmllint disable type
        store: sheet.store
        // qmllint enable type
    }
    readonly property string phase: viewModel.phase

    objectName: "commandLineToolReview"
    surface: AppColors.surfaceBase
    onKeyPressed: event => {
        if (event.key === Qt.Key_Escape) {
            // The store ignores a close while the removal checks or works.
            if (!sheet.viewModel.isBusy)
                sheet.viewModel.close()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (sheet.phase === "review")
                sheet.viewModel.confirm()
            else if (sheet.phase === "finished")
                sheet.viewModel.close()
            event.accepted = true
        }
    }

    component StatusLabel: Row {
        id: status
        required property int look
        required property string text
        spacing: 4
        visible: look !== 0
        Item {
            visible: status.look === 1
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
                color: AppColors.textSecondary
            }
        }
        Symbol {
            visible: status.look > 1
            anchors.verticalCenter: parent.verticalCenter
            systemImage: status.look === 2 ? "checkmark.circle.fill"
                         : status.look === 3 ? "exclamationmark.circle.fill" : "exclamationmark.triangle.fill"
            size: 12
            color: status.look === 2 ? AppColors.statusSafeText
                   : status.look === 3 ? AppColors.statusCheckText : AppColors.statusDangerText
            Accessible.ignored: true
        }
        Text {
            visible: status.look > 1
            anchors.verticalCenter: parent.verticalCenter
            text: status.text
            font: AppStyle.metadataEmphasis
            color: status.look === 2 ? AppColors.statusSafeText
                   : status.look === 3 ? AppColors.statusCheckText : AppColors.statusDangerText
        }
    }

    component CardTitle: RowLayout {
        id: cardTitle
        required property var card
        spacing: 8
        Layout.fillWidth: true
        Text {
            text: cardTitle.card.name
            font: AppStyle.rowTitle
            color: AppColors.textPrimary
        }
        Item { Layout.fillWidth: true }
        StatusLabel {
            objectName: "commandLineToolReview.status." + cardTitle.card.name
            look: cardTitle.card.status
            text: cardTitle.card.statusText
        }
        Text {
            text: cardTitle.card.sizeText
            font: AppStyle.numbers(AppStyle.metadataEmphasis)
            color: AppColors.textSecondary
        }
    }

    component DetailLine: Text {
        font: AppStyle.metadata
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }

    Item {
        implicitWidth: 600
        implicitHeight: 520

        ColumnLayout {
            x: 24
            y: 24
            width: parent.width - 48
            height: parent.height - 48
            spacing: 16

            ColumnLayout {
                spacing: 8
                Layout.fillWidth: true
                Text {
                    objectName: "commandLineToolReview.title"
                    text: sheet.viewModel.title
                    font: AppStyle.pageTitle
                    color: AppColors.textPrimary
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "commandLineToolReview.intro"
                    text: sheet.viewModel.intro
                    font: AppStyle.callout
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }

            Basic.ScrollView {
                id: scroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 240
                clip: true
                contentWidth: availableWidth

                ColumnLayout {
                    width: scroll.availableWidth
                    spacing: 12

                    Text {
                        objectName: "commandLineToolReview.trashGroup"
                        visible: sheet.viewModel.tools.length > 0
                        text: Strings.localized("Moves to the Trash")
                        font: AppStyle.headline
                        color: AppColors.textPrimary
                        Layout.topMargin: 2
                    }
                    Repeater {
                        model: sheet.viewModel.tools
                        delegate: Rectangle {
                            id: toolCard
                            required property var modelData
                            objectName: "commandLineToolReview.tool." + modelData.name
                            Layout.fillWidth: true
                            implicitHeight: toolLines.implicitHeight + 24
                            radius: 14
                            color: AppColors.surfaceCard
                            border.width: 1
                            border.color: AppColors.borderSubtle
                            ColumnLayout {
                                id: toolLines
                                x: 12
                                y: 12
                                width: parent.width - 24
                                spacing: 4
                                CardTitle { card: toolCard.modelData }
                                Repeater {
                                    model: toolCard.modelData.paths
                                    delegate: Text {
                                        required property string modelData
                                        text: modelData
                                        font: AppStyle.metadata
                                        color: AppColors.textSecondary
                                        elide: Text.ElideMiddle
                                        Layout.fillWidth: true
                                    }
                                }
                                DetailLine {
                                    visible: text !== ""
                                    text: toolCard.modelData.settingsLine
                                    color: AppColors.statusCheckText
                                }
                                Repeater {
                                    model: toolCard.modelData.jobLines
                                    delegate: DetailLine {
                                        required property string modelData
                                        objectName: "commandLineToolReview.job"
                                        text: modelData
                                        color: AppColors.statusCheckText
                                    }
                                }
                                DetailLine {
                                    visible: text !== ""
                                    text: toolCard.modelData.keptLine
                                    color: AppColors.textSecondary
                                }
                                DetailLine {
                                    objectName: "commandLineToolReview.failure." + toolCard.modelData.name
                                    visible: text !== ""
                                    text: toolCard.modelData.failure
                                    color: AppColors.statusDangerText
                                }
                            }
                        }
                    }

                    Text {
                        objectName: "commandLineToolReview.managedGroup"
                        visible: sheet.viewModel.managed.length > 0
                        text: Strings.localized("Removed by its package manager, permanently")
                        font: AppStyle.headline
                        color: AppColors.textPrimary
                        Layout.topMargin: sheet.viewModel.tools.length > 0 ? 8 : 2
                    }
                    Repeater {
                        model: sheet.viewModel.managed
                        delegate: Rectangle {
                            id: managedCard
                            required property var modelData
                            objectName: "commandLineToolReview.tool." + modelData.name
                            Layout.fillWidth: true
                            implicitHeight: managedLines.implicitHeight + 24
                            radius: 14
                            color: AppColors.surfaceCard
                            border.width: 1
                            border.color: AppColors.borderSubtle
                            ColumnLayout {
                                id: managedLines
                                x: 12
                                y: 12
                                width: parent.width - 24
                                spacing: 4
                                CardTitle { card: managedCard.modelData }
                                RowLayout {
                                    spacing: 8
                                    Layout.fillWidth: true
                                    TextEdit {
                                        text: managedCard.modelData.command
                                        readOnly: true
                                        selectByMouse: true
                                        font: AppStyle.monospaced(AppStyle.metadata)
                                        color: AppColors.textPrimary
                                        Layout.fillWidth: true
                                        clip: true
                                    }
                                    Text {
                                        visible: text !== ""
                                        text: managedCard.modelData.context
                                        font: AppStyle.metadata
                                        color: AppColors.textTertiary
                                    }
                                    AppButton {
                                        objectName: "commandLineToolReview.copy." + managedCard.modelData.name
                                        visible: !managedCard.modelData.canRun
                                        text: Strings.localized("Copy Command")
                                        role: ButtonRole.Quiet
                                        size: ButtonSize.Small
                                        onClicked: sheet.viewModel.copyCommand(managedCard.modelData.rowID)
                                    }
                                }
                                DetailLine {
                                    objectName: "commandLineToolReview.missing." + managedCard.modelData.name
                                    visible: text !== ""
                                    text: managedCard.modelData.missingLine
                                    color: AppColors.statusCheckText
                                }
                                Rectangle {
                                    objectName: "commandLineToolReview.failure." + managedCard.modelData.name
                                    visible: managedCard.modelData.failure !== ""
                                    Layout.fillWidth: true
                                    implicitHeight: failureText.implicitHeight + 16
                                    radius: 8
                                    color: AppColors.statusDangerFill
                                    TextEdit {
                                        id: failureText
                                        x: 8
                                        y: 8
                                        width: parent.width - 16
                                        text: managedCard.modelData.failure
                                        readOnly: true
                                        selectByMouse: true
                                        wrapMode: TextEdit.Wrap
                                        font: AppStyle.monospaced(AppStyle.metadata)
                                        color: AppColors.textPrimary
                                    }
                                }
                            }
                        }
                    }
                    Item { implicitHeight: 2 }
                }
            }

            Rectangle {
                objectName: "commandLineToolReview.refusal"
                visible: sheet.viewModel.refusal !== ""
                Layout.fillWidth: true
                implicitHeight: refusalRow.implicitHeight + 24
                radius: 8
                color: AppColors.statusDangerFill
                RowLayout {
                    id: refusalRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Symbol {
                        systemImage: "exclamationmark.triangle.fill"
                        size: 13
                        color: AppColors.statusDangerText
                        Accessible.ignored: true
                        Layout.alignment: Qt.AlignTop
                    }
                    Text {
                        text: sheet.viewModel.refusal
                        font: AppStyle.callout
                        color: AppColors.textPrimary
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }

            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                Text {
                    objectName: "commandLineToolReview.status"
                    text: sheet.viewModel.footerStatus
                    font: sheet.phase === "review" || sheet.phase === "checking"
                          ? AppStyle.numbers(AppStyle.metadataEmphasis) : AppStyle.metadataEmphasis
                    color: AppColors.textSecondary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                AppButton {
                    objectName: "commandLineToolReview.cancel"
                    visible: sheet.phase === "review" || sheet.phase === "checking"
                    text: Strings.localized("Cancel")
                    role: ButtonRole.Secondary
                    enabled: sheet.phase === "review"
                    onClicked: sheet.viewModel.close()
                }
                AppButton {
                    id: confirmButton
                    objectName: "commandLineToolReview.confirm"
                    visible: sheet.phase === "review" || sheet.phase === "checking"
                    text: sheet.viewModel.confirmTitle
                    role: ButtonRole.Destructive
                    enabled: sheet.phase === "review"
                    onClicked: sheet.viewModel.confirm()
                    contentItem: Item {
                        implicitWidth: confirmLabel.implicitWidth
                        implicitHeight: confirmLabel.implicitHeight
                        CleaningButtonLabel {
                            id: confirmLabel
                            anchors.centerIn: parent
                            title: confirmButton.text
                            isCleaning: sheet.phase === "checking"
                            font: confirmButton.font
                            color: confirmButton.foregroundColor
                        }
                    }
                }
                AppButton {
                    objectName: "commandLineToolReview.done"
                    visible: sheet.phase === "working" || sheet.phase === "finished"
                    text: Strings.localized("Done")
                    role: ButtonRole.Primary
                    enabled: sheet.phase === "finished"
                    onClicked: sheet.viewModel.close()
                }
            }
        }
    }
}
