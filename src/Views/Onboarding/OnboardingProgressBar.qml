import QtQuick
import Vantorel

// The first scan's progress, a fraction drawn over the full width: below 0
// or not a number draws no bar, 1 and above a full one.
Item {
    id: bar

    property real progress: 0
    readonly property real drawnFraction: OnboardingRules.progressFraction(progress)
    readonly property string percentText: OnboardingRules.progressPercentText(progress)

    implicitHeight: 6
    Accessible.role: Accessible.ProgressBar
    Accessible.name: Strings.localized("Scan progress")
    Accessible.description: percentText

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: AppColors.fillSecondary
    }
    Rectangle {
        objectName: "progressFill"
        height: parent.height
        width: parent.width * bar.drawnFraction
        visible: bar.drawnFraction > 0
        radius: 4
        color: AppColors.textPrimary
        Behavior on width {
            enabled: !Motion.reduced
            NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
        }
    }
}
