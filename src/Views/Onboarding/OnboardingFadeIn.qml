import QtQuick
import Vantorel

// Keeps its target transparent until it appears, then fades it in over
// 0.45 s, starting 0.08 s per index later; at once when motion is reduced.
// A target fades in once.
SequentialAnimation {
    id: fade

    required property Item target
    property int index: 0

    running: true
    PropertyAction { target: fade.target; property: "opacity"; value: Motion.reduced ? 1 : 0 }
    PauseAnimation { duration: OnboardingRules.fadeInDelay(fade.index, Motion.reduced) }
    NumberAnimation {
        target: fade.target
        property: "opacity"
        to: 1
        duration: Motion.reduced ? 0 : 450
        easing.type: Easing.OutCubic
    }
}
