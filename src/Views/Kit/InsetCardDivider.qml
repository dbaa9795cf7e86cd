import QtQuick
import Vantorel

// The hairline between the rows of a card.
Item {
    property real horizontalInset: 16

    implicitHeight: 0.5
    implicitWidth: 2 * horizontalInset

    Rectangle {
        x: parent.horizontalInset
        width: Math.max(0, parent.width - 2 * parent.horizontalInset)
        height: 0.5
        color: AppColors.borderSubtle
    }
}
