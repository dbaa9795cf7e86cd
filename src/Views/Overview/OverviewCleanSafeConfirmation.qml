import QtQuick
import Vantorel

// The content of the popover before a safe clean from the overview: what
// moves in total, what Safe means, the split between App Caches and
// Developer Tools with a way to review each, and the two answers.
Column {
    id: confirmation

    required property OverviewCleanSafeConfirmationModel model

    signal cancel()
    signal confirm()
    signal review(string category)

    objectName: "safeCleanConfirmation.content"
    // Wide enough for both categories' names beside their figures.
    width: 400
    spacing: 16

    Column {
        width: parent.width
        spacing: 4
        Text {
            objectName: "safeCleanConfirmation.title"
            width: parent.width
            text: confirmation.model.title
            font: AppStyle.sectionTitle
            color: AppColors.textPrimary
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "safeCleanConfirmation.explanation"
            width: parent.width
            text: confirmation.model.explanation
            font: AppStyle.callout
            color: AppColors.textSecondary
            wrapMode: Text.WordWrap
        }
    }

    Column {
        width: parent.width
        spacing: 8
        visible: confirmation.model.rows.length > 0
        Repeater {
            model: confirmation.model.rows
            Item {
                id: entry
                required property var modelData
                objectName: "safeCleanConfirmation.row." + modelData.category
                width: parent.width
                height: Math.max(tile.height, review.height)
                Accessible.role: Accessible.Grouping
                Accessible.name: modelData.name

                OverviewIconTile {
                    id: tile
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: entry.modelData.symbol
                    // qmllint disable type
                    color: AppColors.chart[entry.modelData.tileColor] || AppColors.textTertiary
                    // qmllint enable type
                }
                Text {
                    anchors.left: tile.right
                    anchors.leftMargin: 12
                    anchors.right: figures.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData.name
                    font: AppStyle.headline
                    color: AppColors.textPrimary
                    elide: Text.ElideRight
                }
                Row {
                    id: figures
                    anchors.right: review.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        objectName: entry.objectName + ".safe"
                        text: entry.modelData.safeText
                        font: AppStyle.callout
                        color: AppColors.textPrimary
                    }
                    Text {
                        objectName: entry.objectName + ".total"
                        text: entry.modelData.totalText
                        font: AppStyle.callout
                        color: AppColors.textSecondary
                    }
                }
                AppButton {
                    id: review
                    objectName: entry.objectName + ".review"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    role: ButtonRole.Quiet
                    size: ButtonSize.Small
                    text: Strings.localized("Review")
                    // qmllint disable unqualified
                    onClicked: confirmation.review(entry.modelData.category)
                    // qmllint enable unqualified
                }
            }
        }
    }

    Row {
        anchors.right: parent.right
        spacing: 8
        AppButton {
            objectName: "safeCleanConfirmation.cancel"
            text: Strings.localized("Cancel")
            onClicked: confirmation.cancel()
        }
        AppButton {
            objectName: "safeCleanConfirmation.confirm"
            role: ButtonRole.Destructive
            text: Strings.localized("Move to Trash")
            onClicked: confirmation.confirm()
        }
    }
}
