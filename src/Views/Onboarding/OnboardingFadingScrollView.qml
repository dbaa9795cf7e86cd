import QtQuick
import Vantorel

// A vertical list without scroll indicators whose lowest `fadeHeight`
// points fade out toward the bottom edge. The software renderer has no
// masks, so the fade is the window's surface drawn over the list with the
// mask's stops inverted. Rows animate their own entry inside their slots.
Item {
    id: view

    property real fadeHeight: 140
    property real fadeTopClearance: 24
    property alias model: list.model
    property alias delegate: list.delegate
    property alias spacing: list.spacing
    readonly property alias list: list

    ListView {
        id: list
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        footer: Item { height: 8 }
        displaced: Transition {
            enabled: !Motion.reduced
            NumberAnimation { property: "y"; duration: 300; easing.type: Easing.OutCubic }
        }
    }

    Rectangle {
        id: fade
        objectName: "bottomFade"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.min(view.fadeHeight, view.height)
        readonly property var stops: OnboardingRules.fadeMaskStops(view.fadeHeight, view.fadeTopClearance)
        function surface(opacity: real): color {
            return Qt.rgba(AppColors.surfaceBase.r, AppColors.surfaceBase.g, AppColors.surfaceBase.b, 1 - opacity)
        }
        gradient: Gradient {
            GradientStop { position: fade.stops[0].position; color: fade.surface(fade.stops[0].opacity) }
            GradientStop { position: fade.stops[1].position; color: fade.surface(fade.stops[1].opacity) }
            GradientStop { position: fade.stops[2].position; color: fade.surface(fade.stops[2].opacity) }
            GradientStop { position: fade.stops[3].position; color: fade.surface(fade.stops[3].opacity) }
            GradientStop { position: fade.stops[4].position; color: fade.surface(fade.stops[4].opacity) }
            GradientStop { position: fade.stops[5].position; color: fade.surface(fade.stops[5].opacity) }
        }
    }
}
