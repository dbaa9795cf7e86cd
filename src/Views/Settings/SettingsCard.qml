import QtQuick
import QtQuick.Layouts
import Vantorel

// One card of the Settings tab: a titled column on the card surface. The
// card's rows go in as its children.
Rectangle {
    id: card

    property string title
    // A platform symbol name before the title; none when empty.
    property string systemImage
    default property alias rows: column.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 36
    radius: 14
    color: AppColors.surfaceCard

    ColumnLayout {
        id: column
        x: 18
        y: 18
        width: card.width - 36
        spacing: 12

        Row {
            spacing: 6
            Symbol {
                visible: card.systemImage.length > 0
                systemImage: card.systemImage
                size: AppStyle.headline.pointSize > 0 ? AppStyle.headline.pointSize : 13
                color: AppColors.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: card.title
                font: AppStyle.headline
                color: AppColors.textPrimary
            }
        }
    }
}
