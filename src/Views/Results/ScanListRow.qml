import QtQuick
import QtQuick.Layouts
import Vantorel

// A read-only card for one finding, with its icon, title and size; it has
// no box because onboarding's first scan only shows what it found.
Rectangle {
    id: card

    property var icon
    property string title
    property string formattedSize

    implicitWidth: line.implicitWidth + 24
    implicitHeight: Math.max(52, line.implicitHeight + 24)
    radius: 14
    color: AppColors.fillSecondary
    border.width: 1
    border.color: AppColors.borderSubtle
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ", " + formattedSize

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        AdaptiveBrandIconImage {
            source: card.icon
            implicitWidth: slotSize
            implicitHeight: slotSize
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "title"
            text: card.title
            font: AppStyle.rowTitle
            color: AppColors.textPrimary
            maximumLineCount: 1
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        Text {
            objectName: "size"
            text: card.formattedSize
            font: AppStyle.numbers(AppStyle.metadata)
            color: AppColors.textSecondary
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignTop
            Layout.minimumWidth: 92
            Layout.minimumHeight: 36
            Layout.alignment: Qt.AlignTop | Qt.AlignRight
        }
    }
}
