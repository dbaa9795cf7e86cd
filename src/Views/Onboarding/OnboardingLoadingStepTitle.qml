import QtQuick
import Vantorel

// An onboarding step title followed by dots that count up while the step
// works; the dots rest at three when motion is reduced.
Text {
    id: title

    property string baseText
    property int dots: 3

    horizontalAlignment: Text.AlignHCenter
    font: AppStyle.weight(AppStyle.title, Font.Bold)
    color: AppColors.textPrimary
    text: baseText + ".".repeat(dots)
    Accessible.role: Accessible.Heading
    Accessible.name: baseText

    Timer {
        running: title.visible && !Motion.reduced
        repeat: true
        interval: 450
        onTriggered: title.dots = (title.dots + 1) % 4
    }
}
