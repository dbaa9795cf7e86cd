import QtQuick
import Vantorel

// A ring with a checkmark that draws itself as `progress` goes to 1. Fills
// the frame it is given.
Item {
    id: badge

    property real progress: 0
    property color color: AppColors.statusSafeText

    implicitWidth: 88
    implicitHeight: 88

    CompletionRing { strokeColor: badge.color }
    AnimatedCompletionCheckmark {
        objectName: "checkmark"
        anchors.fill: parent
        anchors.margins: 22
        progress: badge.progress
        color: badge.color
    }
}
