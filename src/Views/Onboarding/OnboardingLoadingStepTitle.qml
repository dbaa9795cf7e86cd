import QtQuick
import Vantorel

// An onboarding step title whose full stops count one, two, three, one
// while the step works, a second apart, starting again at one each time it
// is shown. With reduced motion it keeps a single full stop; it is always
// read with one.
Text {
    id: title

    property string baseText
    property int dotCount: 1

    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    font: AppStyle.title
    color: AppColors.textPrimary
    text: OnboardingRules.loadingTitleText(baseText, dotCount, Motion.reduced)
    Accessible.role: Accessible.Heading
    Accessible.name: OnboardingRules.loadingTitleText(baseText, 1, true)

    onVisibleChanged: if (visible) dotCount = 1
    Component.onCompleted: dotCount = 1

    Timer {
        running: title.visible && !Motion.reduced && title.Window.visibility !== Window.Minimized
        repeat: true
        interval: 1000
        onTriggered: title.dotCount = OnboardingRules.nextDotCount(title.dotCount)
    }
}
