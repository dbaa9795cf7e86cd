pragma ComponentBehavior: Bound
import QtQuick
import Vantorel

// The chrome every card of the overview sits in: a rounded card surface
// whose content is rounded off with it, with a light outline drawn over the
// content. It brings no padding of its own.
Rectangle {
    id: card

    // What lies behind the card, when not the window's own colour (see
    // OverviewCardCorner).
    property Item backdrop: null

    radius: 14
    color: AppColors.surfaceCard
    clip: true

    // Each corner outside the rounded shape shows the backdrop over the
    // content: the content ends at the card's rounded edge.
    Repeater {
        model: 4
        OverviewCardCorner {
            required property int index
            objectName: "overviewCard.corner"
            z: 999
            width: card.radius
            height: card.radius
            x: index === 1 || index === 2 ? card.width - width : 0
            y: index >= 2 ? card.height - height : 0
            rotation: index * 90
            radius: card.radius
            backdrop: card.backdrop
            Accessible.ignored: true
        }
    }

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
