import QtQuick
import Vantorel

// A text whose changes roll in: the new text rises into place while the
// old one fades, over `duration` milliseconds, ease-in-out. With motion
// reduced (or `rolls` false) the new text is shown at once.
Text {
    id: rolling

    property int duration: 450
    property bool rolls: true
    // The text to show; `text` follows it through the roll.
    property string value

    text: value
    transform: Translate { id: shift }

    Behavior on text {
        enabled: rolling.rolls && !Motion.reduced
        SequentialAnimation {
            NumberAnimation { target: rolling; property: "opacity"; to: 0; duration: rolling.duration / 2; easing.type: Easing.InOutQuad }
            PropertyAction {}
            PropertyAction { target: shift; property: "y"; value: rolling.height / 2 }
            ParallelAnimation {
                NumberAnimation { target: rolling; property: "opacity"; to: 1; duration: rolling.duration / 2; easing.type: Easing.InOutQuad }
                NumberAnimation { target: shift; property: "y"; to: 0; duration: rolling.duration / 2; easing.type: Easing.InOutQuad }
            }
        }
    }
}
