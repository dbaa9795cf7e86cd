pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantorel

// Asks before the selected large files go to the Trash: every file as a
// card, largest first, the warnings for sets losing every copy and for
// files that sync with iCloud, then the size sentence, Cancel (Escape) and
// the move button (Return). Both buttons only report back.
WindowSheet {
    id: sheet

    required property LargeFileDeletionSheetModel model

    signal cancelRequested()
    signal confirmRequested()

    objectName: "largeFileDeletionSheet"
    surface: AppColors.fileCleanupSurface
    onKeyPressed: event => footer.handleKey(event)

    ColumnLayout {
        implicitWidth: 620
        implicitHeight: 560
        spacing: 16

        ColumnLayout {
            spacing: 8
            Layout.topMargin: 24
            Layout.preferredWidth: 572
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            Text {
                objectName: "largeFileDeletionSheet.title"
                text: Strings.localized("Move selected files to Trash?")
                font: AppStyle.pageTitle
                color: AppColors.textPrimary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Text {
                text: Strings.localized("These are your own files. Brisklet moves only the ones you picked to Trash, and you can put them back if you change your mind.")
                font: AppStyle.callout
                color: AppColors.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }

        ListView {
            objectName: "largeFileDeletionSheet.list"
            Layout.preferredWidth: 572
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 260
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            clip: true
            spacing: 12
            topMargin: 2
            bottomMargin: 2
            model: sheet.model.files
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

            delegate: Rectangle {
                id: card
                required property var modelData
                required property int index
                objectName: "largeFileDeletionSheet.file." + card.index
                width: ListView.view.width - 14
                implicitHeight: cardRow.implicitHeight + 24
                radius: 14
                color: AppColors.surfaceCard
                border.width: 1
                border.color: AppColors.borderSubtle

                RowLayout {
                    id: cardRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 12
                    Symbol {
                        systemImage: card.modelData.symbol
                        size: 15
                        color: AppColors.textSecondary
                        Layout.preferredWidth: 20
                        horizontalAlignment: Text.AlignHCenter
                        Accessible.ignored: true
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Text {
                            objectName: "largeFileDeletionSheet.file." + card.index + ".name"
                            text: card.modelData.name
                            font: AppStyle.rowTitle
                            color: AppColors.textPrimary
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                        }
                        RowLayout {
                            spacing: 6
                            Layout.fillWidth: true
                            Text {
                                text: card.modelData.folderPath
                                font: AppStyle.metadata
                                color: AppColors.textSecondary
                                elide: Text.ElideMiddle
                                Layout.fillWidth: true
                                Layout.maximumWidth: implicitWidth
                            }
                            LargeFileICloudMark { visible: card.modelData.syncsWithICloud }
                            Item { Layout.fillWidth: true }
                        }
                        Text {
                            visible: card.modelData.explanation !== ""
                            text: card.modelData.explanation
                            font: AppStyle.metadata
                            color: AppColors.textSecondary
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                    Item { Layout.minimumWidth: 8 }
                    Text {
                        text: card.modelData.sizeText
                        font: AppStyle.monospaced(AppStyle.numbers(AppStyle.metadataEmphasis))
                        color: AppColors.textSecondary
                    }
                }
            }
        }

        LargeFileCautionNote {
            objectName: "largeFileDeletionSheet.allCopiesWarning"
            Layout.preferredWidth: 572
            visible: sheet.model.consumedSetLines.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Repeater {
                model: sheet.model.consumedSetLines
                Text {
                    required property string modelData
                    text: modelData
                    font: AppStyle.metadata
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
            }
        }

        LargeFileCautionNote {
            objectName: "largeFileDeletionSheet.iCloudWarning"
            Layout.preferredWidth: 572
            visible: sheet.model.iCloudWarning !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Text {
                text: sheet.model.iCloudWarning
                font: AppStyle.metadata
                color: AppColors.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }

        RemovalSheetFooter {
            id: footer
            namePrefix: "largeFileDeletionSheet"
            Layout.preferredWidth: 572
            sizeLine: sheet.model.sizeLine
            confirmTitle: sheet.model.confirmTitle
            itemCount: sheet.model.itemCount
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            onCancelRequested: sheet.cancelRequested()
            onConfirmRequested: sheet.confirmRequested()
        }
    }
}
