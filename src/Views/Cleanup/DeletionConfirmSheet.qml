pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantorel

// Stands between "Clean Selected" and the staged deletion: every candidate
// as a card with its size and safety, grouped by where it goes, the size
// sentence, Cancel and the confirm button. Both buttons only report back.
WindowSheet {
    id: sheet

    required property DeletionSheetModel model

    signal cancelRequested()
    signal confirmRequested()

    objectName: "deletionConfirmationSheet"
    onKeyPressed: event => footer.handleKey(event)

    ColumnLayout {
        implicitWidth: Math.max(sheet.model.minimumWidth, 620)
        implicitHeight: Math.max(sheet.model.minimumHeight, 560)
        spacing: 16

        // Header: the plain one, or the warning of the elevated-risk layout.
        ColumnLayout {
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            spacing: 8
            visible: !sheet.model.showsElevatedRiskLayout

            Text {
                objectName: "deletionConfirmationSheet.title"
                text: sheet.model.title
                font: AppStyle.pageTitle
                color: AppColors.textPrimary
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
            }
            Text {
                text: sheet.model.message
                font: AppStyle.callout
                color: AppColors.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
        RowLayout {
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            spacing: 12
            visible: sheet.model.showsElevatedRiskLayout

            Symbol {
                systemImage: "questionmark.circle.fill"
                size: 26
                color: AppColors.statusCheckText
                Layout.alignment: Qt.AlignTop
                Accessible.ignored: true
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Text {
                    objectName: "deletionConfirmationSheet.elevatedTitle"
                    text: sheet.model.elevatedTitle
                    font: AppStyle.pageTitle
                    color: AppColors.textPrimary
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Text {
                    text: sheet.model.elevatedMessage
                    font: AppStyle.callout
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
        }

        ListView {
            id: list
            objectName: "deletionConfirmationSheet.list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 260
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            clip: true
            spacing: 12
            topMargin: 2
            bottomMargin: 2
            model: sheet.model.items
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

            // Each entry is a section header, a note or a candidate card.
            delegate: Item {
                id: entry
                required property string kind
                required property string text
                required property string title
                required property string location
                required property string reinstallCommand
                required property string sizeText
                required property string level
                required property string explanation
                required property bool showsExplanation
                required property var iconSource

                width: ListView.view.width - 14
                implicitHeight: kind === "card" ? card.implicitHeight
                              : kind === "sectionHeader" ? header.implicitHeight : note.implicitHeight

                Text {
                    id: header
                    visible: entry.kind === "sectionHeader"
                    width: parent.width
                    topPadding: 8
                    text: entry.text.toUpperCase()
                    font: AppStyle.metadataEmphasis
                    color: AppColors.textTertiary
                }
                RowLayout {
                    id: note
                    visible: entry.kind === "note" || entry.kind === "warningNote"
                    width: parent.width
                    spacing: 8
                    Symbol {
                        visible: entry.kind === "warningNote"
                        systemImage: "exclamationmark.triangle.fill"
                        size: 11
                        color: AppColors.statusCheckText
                        Layout.alignment: Qt.AlignTop
                        Accessible.ignored: true
                    }
                    Text {
                        text: entry.text
                        font: AppStyle.metadata
                        color: AppColors.textSecondary
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
                Rectangle {
                    id: card
                    visible: entry.kind === "card"
                    width: parent.width
                    implicitHeight: cardColumn.implicitHeight + 24
                    height: implicitHeight
                    radius: 14
                    color: AppColors.surfaceCard
                    border.width: 1
                    border.color: AppColors.borderSubtle

                    ColumnLayout {
                        id: cardColumn
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 8
                        RowLayout {
                            spacing: 12
                            Layout.fillWidth: true
                            // The same mark as the finding's row in its list.
                            AdaptiveBrandIconImage {
                                objectName: "deletionConfirmationSheet.cardIcon"
                                visible: entry.kind === "card"
                                source: entry.iconSource
                                implicitWidth: slotSize
                                implicitHeight: slotSize
                                Layout.alignment: Qt.AlignVCenter
                            }
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                Text {
                                    objectName: "deletionConfirmationSheet.cardTitle"
                                    text: entry.title
                                    font: AppStyle.rowTitle
                                    color: AppColors.textPrimary
                                    elide: Text.ElideMiddle
                                    Layout.fillWidth: true
                                }
                                Text {
                                    objectName: "deletionConfirmationSheet.cardLocation"
                                    text: entry.location
                                    font: AppStyle.metadata
                                    color: AppColors.textSecondary
                                    elide: Text.ElideMiddle
                                    Layout.fillWidth: true
                                }
                                Text {
                                    visible: entry.reinstallCommand !== ""
                                    text: entry.reinstallCommand
                                    font: AppStyle.metadata
                                    color: AppColors.textTertiary
                                    elide: Text.ElideMiddle
                                    Layout.fillWidth: true
                                }
                            }
                            ColumnLayout {
                                spacing: 4
                                Layout.leftMargin: 8
                                Text {
                                    text: entry.sizeText
                                    font: AppStyle.monospaced(AppStyle.numbers(AppStyle.metadataEmphasis))
                                    color: AppColors.textSecondary
                                    Layout.alignment: Qt.AlignRight
                                }
                                AppBadge {
                                    objectName: "deletionConfirmationSheet.badge"
                                    level: entry.level
                                    Layout.alignment: Qt.AlignRight
                                }
                            }
                        }
                        Text {
                            visible: entry.showsExplanation && entry.explanation !== ""
                            text: Strings.localized(entry.explanation)
                            textFormat: Text.MarkdownText
                            font: AppStyle.metadata
                            color: AppColors.textSecondary
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }

        RemovalSheetFooter {
            id: footer
            namePrefix: "deletionConfirmationSheet"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            sizeLine: sheet.model.sizeLine
            confirmTitle: sheet.model.confirmTitle
            itemCount: sheet.model.itemCount
            onCancelRequested: sheet.cancelRequested()
            onConfirmRequested: sheet.confirmRequested()
        }
    }
}
