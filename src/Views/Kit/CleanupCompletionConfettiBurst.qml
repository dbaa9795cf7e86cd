pragma ComponentBehavior: Bound

import QtQuick
import Vantorel

// A burst of nine particles rising from 72 points above the bottom edge,
// growing to their end scale and fading out within 1.35 s after their own
// delays. Plays once when it appears; nothing is drawn with reduced motion.
Item {
    id: burst

    property color color: AppColors.accentCelebrate
    property bool isAnimating: false

    visible: !Motion.reduced

    Component.onCompleted: {
        isAnimating = false
        launch.start()
    }
    // The next turn, so the particles are first laid out at rest.
    Timer {
        id: launch
        interval: 0
        onTriggered: burst.isAnimating = true
    }

    Repeater {
        model: Motion.confettiParticles()
        delegate: Item {
            id: particle

            required property var modelData
            required property int index
            // Each particle leaves after its own delay.
            property bool flown: false
            readonly property point center: Motion.confettiCenter(index, burst.width, burst.height, flown)

            x: center.x - width / 2
            y: center.y - height / 2
            width: modelData.size
            height: modelData.size
            scale: flown ? modelData.endScale : 0.6
            opacity: flown ? 0 : 1

            Timer {
                interval: particle.modelData.delay * 1000
                running: burst.isAnimating && !particle.flown
                onTriggered: particle.flown = true
            }

            Behavior on y { NumberAnimation { duration: 1350; easing.type: Easing.OutQuad } }
            Behavior on scale { NumberAnimation { duration: 1350; easing.type: Easing.OutQuad } }
            Behavior on opacity { NumberAnimation { duration: 1350; easing.type: Easing.OutQuad } }

            Rectangle {
                visible: particle.modelData.kind === "dot"
                anchors.fill: parent
                radius: width / 2
                color: Qt.rgba(burst.color.r, burst.color.g, burst.color.b, particle.modelData.opacity)
            }
            Symbol {
                visible: particle.modelData.kind === "sparkle"
                anchors.centerIn: parent
                systemImage: "sparkle"
                size: particle.modelData.size
                font.weight: Font.DemiBold
                color: Qt.rgba(burst.color.r, burst.color.g, burst.color.b, particle.modelData.opacity)
            }
        }
    }
}
