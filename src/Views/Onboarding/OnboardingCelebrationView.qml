import QtQuick
import QtQuick.Layouts
import Vantorel

// The full-window celebration of a new user's first cleanup in the window
// after onboarding's review exit: how much went to the Trash, rolled up
// from zero once, in everyday terms, and the reminder that the space comes
// back only when the Trash is emptied. "Continue" hands back to the window.
Rectangle {
    id: celebration

    property real bytesMovedToTrash: 0
    readonly property bool showsAmount: bytesMovedToTrash >= 1
    property real animatedMovedBytes: 0

    signal continueRequested()

    objectName: "onboardingCelebration"
    color: AppColors.surfaceBase

    // The amount rolls up once it is known, from "0 bytes" to all of it.
    Component.onCompleted: if (showsAmount) animatedMovedBytes = bytesMovedToTrash
    onBytesMovedToTrashChanged: if (showsAmount) animatedMovedBytes = bytesMovedToTrash

    // Nothing behind the celebration takes input.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 48
        anchors.rightMargin: 48
        anchors.topMargin: 40
        anchors.bottomMargin: 40
        spacing: 24

        Item { Layout.fillHeight: true }
        Symbol {
            Layout.alignment: Qt.AlignHCenter
            systemImage: "sparkles"
            size: 44
            color: AppColors.textPrimary
            Accessible.ignored: true
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 520
            spacing: 12

            Text {
                objectName: "onboardingCelebration.title"
                visible: !celebration.showsAmount
                Layout.alignment: Qt.AlignHCenter
                text: Strings.localized("You're all set")
                font: AppStyle.displaySmall
                color: AppColors.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            RollingText {
                objectName: "onboardingCelebration.figure"
                visible: celebration.showsAmount
                Layout.alignment: Qt.AlignHCenter
                duration: 850
                value: OnboardingRules.formatBytes(celebration.animatedMovedBytes)
                font: AppStyle.numbers(AppStyle.display)
                color: AppColors.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: OnboardingRules.celebrationAmountAccessibleName(celebration.bytesMovedToTrash)
            }
            Text {
                objectName: "onboardingCelebration.caption"
                visible: celebration.showsAmount
                Layout.alignment: Qt.AlignHCenter
                text: Strings.localized("moved to trash, not yet reclaimed")
                font: AppStyle.sectionTitle
                color: AppColors.textSecondary
                Accessible.ignored: true
            }
            Text {
                objectName: "onboardingCelebration.context"
                Layout.fillWidth: true
                Layout.maximumWidth: 520
                Layout.topMargin: 8
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: OnboardingRules.celebrationContextLine(celebration.bytesMovedToTrash)
                font: AppStyle.body
                color: AppColors.textSecondary
            }
        }
        Item { Layout.fillHeight: true }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 520
            spacing: 12

            Text {
                objectName: "onboardingCelebration.reminder"
                visible: celebration.showsAmount
                Layout.alignment: Qt.AlignHCenter
                horizontalAlignment: Text.AlignHCenter
                text: Strings.localized("Empty your Trash to reclaim this space.")
                font: AppStyle.callout
                color: AppColors.textTertiary
            }
            OnboardingPrimaryButton {
                objectName: "onboardingCelebration.continue"
                Layout.alignment: Qt.AlignHCenter
                text: Strings.localized("Continue")
                onClicked: celebration.continueRequested()
            }
        }
    }
}
