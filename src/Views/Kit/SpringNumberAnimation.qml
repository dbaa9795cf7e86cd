import QtQuick
import Vantorel

// A spring given as response (seconds) and damping fraction, played as an
// eased number animation along the spring's own progress. Instant while
// motion is reduced.
NumberAnimation {
    property real response: 0.5
    property real dampingFraction: 0.825

    duration: Motion.reduced ? 0 : Motion.springDuration(response, dampingFraction)
    easing: Motion.springEasing(response, dampingFraction)
}
