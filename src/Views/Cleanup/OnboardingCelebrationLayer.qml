import QtQuick
import QtQuick.Layouts
import Vantorel

// The celebration after onboarding's first cleanup, until onboarding brings
// its own: the bytes moved to the Trash, counted up from zero, and the
// continue action.
Rectangle {
    id: layer

    property real bytes: 0
    property real shownBytes: 0

    signal continueRequested()

    objectName: "onboardingCelebration"
    color: AppColors.surfaceBase

    Component.onCompleted: shownBytes = bytes
    Behavior on shownBytes {
        enabled: !Motion.reduced
        NumberAnimation { duration: 1200; easing.type: Easing.OutCubic }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 18
        Text {
            objectName: "onboardingCelebration.figure"
            text: ActionLabels.formatBytes(layer.shownBytes)
            font: AppStyle.display
            color: AppColors.textPrimary
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            text: Strings.localized("Moved to Trash")
            font: AppStyle.callout
            color: AppColors.textSecondary
            Layout.alignment: Qt.AlignHCenter
        }
        AppButton {
            objectName: "onboardingCelebration.continue"
            text: Strings.localized("Continue")
            role: ButtonRole.Primary
            Layout.alignment: Qt.AlignHCenter
            onClicked: layer.continueRequested()
        }
    }
}
