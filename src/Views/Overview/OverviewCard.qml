import QtQuick
import Vantorel

// The chrome every card of the overview sits in: a rounded card surface
// that clips what it holds, with a light outline drawn over the content.
// It brings no padding of its own.
Rectangle {
    id: card

    radius: 14
    color: AppColors.surfaceCard
    clip: true

    Rectangle {
        objectName: "overviewCard.outline"
        anchors.fill: parent
        z: 1000
        radius: card.radius
        color: "transparent"
        border.color: AppColors.borderSubtle
        border.width: 1
    }
}
