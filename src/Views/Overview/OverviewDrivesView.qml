pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantorel

// The "Other Drives" card: the drives mounted beside the start-up disk,
// files chosen on one of them, their review and the move to that drive's
// Trash. The view model and its card decide; this lays out.
Rectangle {
    id: card

    required property OverviewDrivesViewModel viewModel
    // The card's own state, a type the tool cannot see.
    // qmllint disable type
    readonly property bool cleaning: card.viewModel.card.cleaning
    readonly property string message: card.viewModel.card.message
    readonly property bool hasMessage: card.viewModel.card.hasMessage
    // qmllint enable type
    // The drive whose "Choose Files to Clean…" opened the dialog.
    property url choosingFolder

    objectName: "overview.drives"
    color: AppColors.surfaceCard
    radius: 14
    implicitHeight: column.implicitHeight + 32

    WindowArrival { onArrived: card.viewModel.appear() }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 12

        RowLayout {
            spacing: 6
            Symbol {
                systemImage: "externaldrive"
                size: AppStyle.headline.pixelSize
                color: AppColors.actionPrimary
                Accessible.ignored: true
            }
            Text {
                text: Strings.localized("Other Drives")
                font: AppStyle.headline
                color: AppColors.actionPrimary
                Accessible.role: Accessible.Heading
            }
        }
        Text {
            objectName: "overview.drives.empty"
            visible: card.viewModel.isEmpty
            text: Strings.localized("Connect a drive to see it here.")
            font: AppStyle.body
            color: AppColors.textSecondary
        }
        Repeater {
            model: card.viewModel.drives
            RowLayout {
                id: driveRow
                required property int index
                required property string name
                required property string capacityText
                required property bool writable
                required property bool canChoose
                required property url folder
                objectName: "overview.drive." + index
                Layout.fillWidth: true
                spacing: 12
                Symbol {
                    systemImage: "externaldrive.fill"
                    size: 20
                    color: AppColors.actionPrimary
                    Accessible.ignored: true
                }
                ColumnLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    Text {
                        objectName: "overview.drive." + driveRow.index + ".name"
                        text: driveRow.name
                        font: AppStyle.weight(AppStyle.body, Font.DemiBold)
                        color: AppColors.textPrimary
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "overview.drive." + driveRow.index + ".capacity"
                        visible: driveRow.capacityText !== ""
                        text: driveRow.capacityText
                        font: AppStyle.metadata
                        color: AppColors.textSecondary
                    }
                    Text {
                        objectName: "overview.drive." + driveRow.index + ".notWritable"
                        visible: !driveRow.writable
                        text: Strings.localized("Cleanup is available on writable local drives.")
                        font: AppStyle.metadata
                        color: AppColors.textSecondary
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
                AppButton {
                    objectName: "overview.drive." + driveRow.index + ".choose"
                    text: Strings.localized("Choose Files to Clean…")
                    enabled: driveRow.canChoose
                    onClicked: {
                        card.choosingFolder = driveRow.folder;
                        // qmllint disable unqualified
                        fileDialog.currentFolder = driveRow.folder;
                        fileDialog.open();
                        // qmllint enable unqualified
                    }
                }
            }
        }
        RowLayout {
            objectName: "overview.drives.moving"
            visible: card.cleaning
            spacing: 8
            SweepingActivity {
                Layout.preferredWidth: 62
                Layout.preferredHeight: 34
            }
            Text {
                text: Strings.localized("Moving selected files to the Trash…")
                font: AppStyle.body
                color: AppColors.textPrimary
            }
        }
        TextEdit {
            objectName: "overview.drives.message"
            visible: card.hasMessage
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            text: card.message
            font: AppStyle.body
            color: AppColors.textPrimary
        }
    }

    FileDialog {
        id: fileDialog
        objectName: "overview.drives.fileDialog"
        title: Strings.localized("Choose Files to Clean")
        fileMode: FileDialog.OpenFiles
        acceptLabel: Strings.localized("Review Files")
        // qmllint disable
        options: FileDialog.DontResolveSymlinks
        // qmllint enable
        // A dialog of several files answers with all of them; one that
        // picks a single file answers with that one.
        onAccepted: card.viewModel.choose(card.choosingFolder,
                                          fileDialog.selectedFiles.length > 0 ? fileDialog.selectedFiles
                                                                              : [fileDialog.selectedFile])
        onRejected: card.viewModel.choose(card.choosingFolder, [])
    }

    WindowSheet {
        id: reviewSheet
        objectName: "overview.drives.review"
        shown: card.viewModel.hasReview
        surface: AppColors.surfaceCard
        onKeyPressed: event => {
            if (event.key === Qt.Key_Escape) {
                card.viewModel.cancelReview();
                event.accepted = true;
            }
        }

        Item {
            implicitWidth: 540
            implicitHeight: 280

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 22
                spacing: 16

                Text {
                    text: Strings.localized("Move files to the Trash?")
                    font: AppStyle.weight(AppStyle.title, Font.Bold)
                    color: AppColors.textPrimary
                    Accessible.role: Accessible.Heading
                }
                Text {
                    objectName: "overview.drives.review.subtitle"
                    text: card.viewModel.reviewSubtitle
                    font: AppStyle.body
                    color: AppColors.textPrimary
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                Basic.ScrollView {
                    id: pathScroll
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    contentWidth: availableWidth
                    Basic.ScrollBar.vertical.policy: Basic.ScrollBar.AlwaysOn
                    Column {
                        width: pathScroll.availableWidth
                        spacing: 8
                        Repeater {
                            model: card.viewModel.reviewPaths
                            TextEdit {
                                required property string modelData
                                required property int index
                                objectName: "overview.drives.review.path." + index
                                width: parent.width
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.WrapAnywhere
                                text: modelData
                                font: AppStyle.body
                                color: AppColors.textSecondary
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: 10
                    AppButton {
                        objectName: "overview.drives.review.cancel"
                        text: Strings.localized("Cancel")
                        onClicked: card.viewModel.cancelReview()
                    }
                    AppButton {
                        objectName: "overview.drives.review.move"
                        text: Strings.localized("Move to Trash")
                        role: ButtonRole.Destructive
                        onClicked: card.viewModel.confirmReview()
                    }
                }
            }
        }
    }

    CleanupReceiptSheet {
        objectName: "overview.drives.receipt"
        // One sheet at a time: the review goes before the receipt comes.
        shown: card.viewModel.hasReceipt && !card.viewModel.hasReview
        heading: card.viewModel.receiptHeading
        lines: card.viewModel.receiptLines
        lineKinds: card.viewModel.receiptLineKinds
        onDoneRequested: card.viewModel.dismissReceipt()
    }
}
