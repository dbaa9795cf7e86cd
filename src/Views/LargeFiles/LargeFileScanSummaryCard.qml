pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantorel

// What a scan could not cover: each unreadable root, then (when given) each
// cloud folder whose files exist only in the cloud with their count.
Rectangle {
    id: card

    property var unreadable: []
    // {label, value} per cloud group.
    property var cloudRows: []

    implicitHeight: column.implicitHeight + 32
    radius: 14
    color: AppColors.surfaceCard
    border.width: 1
    border.color: AppColors.borderSubtle
    Accessible.role: Accessible.Grouping

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        Repeater {
            model: card.unreadable
            RowLayout {
                required property string modelData
                spacing: 8
                Layout.fillWidth: true
                Symbol {
                    systemImage: "exclamationmark.triangle"
                    size: AppStyle.callout.pixelSize
                    font.weight: Font.DemiBold
                    color: AppColors.statusCheckText
                    Layout.alignment: Qt.AlignTop
                }
                Text {
                    objectName: "summaryCard.unreadable"
                    text: parent.modelData
                    font: AppStyle.body
                    color: AppColors.textPrimary
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
        Repeater {
            model: card.cloudRows
            RowLayout {
                required property var modelData
                spacing: 8
                Layout.fillWidth: true
                Text {
                    text: parent.modelData.label
                    font: AppStyle.body
                    color: AppColors.textPrimary
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                Text {
                    text: parent.modelData.value
                    font: AppStyle.monospaced(AppStyle.numbers(AppStyle.callout))
                    color: AppColors.textSecondary
                }
            }
        }
    }
}
