pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantorel

// Keeps one copy of every shown duplicate set and moves the rest to the
// Trash: each set as a card of its copies, the kept one marked, a tap on a
// copy keeps it instead. Escape cancels, Return confirms; the move button
// is never disabled, as every set always keeps one copy.
WindowSheet {
    id: sheet

    required property DuplicateCleanupSheetModel model

    signal cancelRequested()
    signal confirmRequested()

    objectName: "duplicateCleanupSheet"
    surface: AppColors.fileCleanupSurface
    onKeyPressed: event => {
        if (event.key === Qt.Key_Escape) {
            sheet.cancelRequested()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            sheet.confirmRequested()
            event.accepted = true
        }
    }

    // The layout works its own size out from its parts: the list asks for
    // room for two sets and more, so the sheet is never below 580 by 500.
    ColumnLayout {
        spacing: 16

        ColumnLayout {
            spacing: 8
            Layout.preferredWidth: 572
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            Text {
                objectName: "duplicateCleanupSheet.title"
                text: Strings.localized("Delete extra copies")
                font: AppStyle.pageTitle
                color: AppColors.textPrimary
                Layout.fillWidth: true
            }
            Text {
                text: Strings.localized("Every copy is identical, so keeping any one is safe. Brisklet keeps the copy in a real folder over one in Downloads, a cache, or a build folder, and prefers the original name. The rest go to Trash. Tap a copy to keep it instead.")
                font: AppStyle.callout
                color: AppColors.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }

        ListView {
            objectName: "duplicateCleanupSheet.list"
            Layout.preferredWidth: 572
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 280
            Layout.preferredHeight: 400
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            clip: true
            spacing: 12
            topMargin: 2
            bottomMargin: 2
            model: sheet.model.sets
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

            delegate: Rectangle {
                id: card
                required property string setID
                required property string title
                required property string eachSize
                // Read again only for the card whose keeper moved.
                required property var copies
                required property int index
                objectName: "duplicateCleanupSheet.set." + card.index
                width: ListView.view.width - 14
                implicitHeight: cardColumn.implicitHeight
                radius: 14
                color: AppColors.surfaceCard
                border.width: 1
                border.color: AppColors.borderSubtle

                ColumnLayout {
                    id: cardColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 0

                    RowLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        Layout.margins: 12
                        Text {
                            objectName: "duplicateCleanupSheet.set." + card.index + ".title"
                            text: card.title
                            font: AppStyle.rowTitle
                            color: AppColors.textPrimary
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                        }
                        Item { Layout.minimumWidth: 8 }
                        Text {
                            objectName: "duplicateCleanupSheet.set." + card.index + ".each"
                            text: card.eachSize
                            font: AppStyle.numbers(AppStyle.metadata)
                            color: AppColors.textSecondary
                        }
                    }

                    Repeater {
                        model: card.copies
                        delegate: ColumnLayout {
                            id: copy
                            required property var modelData
                            required property int index
                            spacing: 0
                            Layout.fillWidth: true

                            InsetCardDivider {
                                horizontalInset: 0
                                visible: copy.index > 0
                                Layout.fillWidth: true
                            }
                            Item {
                                objectName: "duplicateCleanupSheet.copy." + card.index + "." + copy.index
                                implicitHeight: copyRow.implicitHeight + 24
                                Layout.fillWidth: true
                                Accessible.role: Accessible.RadioButton
                                Accessible.name: copy.modelData.accessibleName
                                Accessible.description: copy.modelData.accessibleValue
                                Accessible.checkable: true
                                Accessible.checked: copy.modelData.isKeeper

                                TapHandler {
                                    onTapped: sheet.model.chooseKeeper(card.setID, copy.modelData.id)
                                }

                                RowLayout {
                                    id: copyRow
                                    anchors.fill: parent
                                    anchors.margins: 12
                                    spacing: 12
                                    Symbol {
                                        systemImage: copy.modelData.isKeeper ? "largecircle.fill.circle" : "circle"
                                        size: 15
                                        color: copy.modelData.isKeeper ? AppColors.actionPrimary
                                                                       : AppColors.textTertiary
                                        Accessible.ignored: true
                                    }
                                    Text {
                                        objectName: "duplicateCleanupSheet.copy." + card.index + "." + copy.index
                                                    + ".folder"
                                        text: copy.modelData.location
                                        font: AppStyle.metadata
                                        color: copy.modelData.isKeeper ? AppColors.textPrimary
                                                                       : AppColors.textSecondary
                                        // Takes the line up to the mark and the
                                        // tag, and is shortened only past it.
                                        elide: Text.ElideMiddle
                                        Layout.fillWidth: true
                                    }
                                    LargeFileICloudMark { visible: copy.modelData.syncsWithICloud }
                                    Rectangle {
                                        implicitWidth: tag.implicitWidth + 16
                                        implicitHeight: tag.implicitHeight + 4
                                        radius: height / 2
                                        color: copy.modelData.isKeeper ? AppColors.statusSafeFill
                                                                       : AppColors.statusDangerFill
                                        Text {
                                            id: tag
                                            objectName: "duplicateCleanupSheet.copy." + card.index + "."
                                                        + copy.index + ".tag"
                                            anchors.centerIn: parent
                                            text: copy.modelData.isKeeper ? Strings.localized("Keep")
                                                                          : Strings.localized("Trash")
                                            font: AppStyle.metadataEmphasis
                                            color: copy.modelData.isKeeper ? AppColors.statusSafeText
                                                                           : AppColors.statusDangerText
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        LargeFileCautionNote {
            objectName: "duplicateCleanupSheet.iCloudWarning"
            visible: sheet.model.iCloudWarning !== ""
            Layout.preferredWidth: 572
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

        RowLayout {
            spacing: 12
            Layout.preferredWidth: 572
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            Text {
                objectName: "duplicateCleanupSheet.footerLine"
                text: sheet.model.footerLine
                font: AppStyle.metadataEmphasis
                color: AppColors.textSecondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            AppButton {
                objectName: "duplicateCleanupSheet.cancel"
                text: Strings.localized("Cancel")
                role: ButtonRole.Secondary
                onClicked: sheet.cancelRequested()
            }
            AppButton {
                objectName: "duplicateCleanupSheet.confirm"
                text: sheet.model.confirmTitle
                role: ButtonRole.Destructive
                onClicked: sheet.confirmRequested()
            }
        }
    }
}
