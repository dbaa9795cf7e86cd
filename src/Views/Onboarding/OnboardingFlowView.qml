import QtQuick
import QtQuick.Layouts
import Vantorel

// A new user's onboarding: the step in front, the footer under it on the
// welcome and results steps, and the results cleanup's celebration over
// everything. The flow fades out while it hands over to the window's
// content and takes no input then.
Item {
    id: flowView

    required property OnboardingFlowModel flow

    objectName: "onboarding"
    implicitWidth: 980
    implicitHeight: 600
    opacity: flow.handOver && flow.handOver.isExitingToHome && !Motion.reduced ? 0 : 1
    enabled: !(flow.handOver && flow.handOver.isExitingToHome)

    Behavior on opacity {
        enabled: !Motion.reduced
        NumberAnimation { duration: 450; easing.type: Easing.InOutQuad }
    }

    Rectangle {
        anchors.fill: parent
        color: AppColors.surfaceBase
    }
    // Clicks never reach the window's content behind the flow.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // On the results step the figure and its buttons are one group,
        // centred in the window: the room left over goes above and below it.
        Item {
            objectName: "onboarding.resultsTopSpace"
            visible: flowView.flow.step === "results"
            Layout.fillHeight: true
        }
        Loader {
            id: stepLoader
            objectName: "onboarding.step"
            Layout.fillWidth: true
            Layout.fillHeight: flowView.flow.step !== "results"
            Layout.leftMargin: 48
            Layout.rightMargin: 48
            Layout.topMargin: 40
            // qmllint disable type
            Layout.preferredHeight: flowView.flow.step === "results" && item ? item.implicitHeight : -1
            // qmllint enable type
            sourceComponent: {
                switch (flowView.flow.step) {
                case "welcome": return welcomeStep
                case "firstScan": return firstScanStep
                case "results": return resultsStep
                case "lookDeeper": return lookDeeperStep
                }
                return null
            }
            onLoaded: {
                if (Motion.reduced)
                    return
                item.opacity = 0
                stepFade.restart()
            }
            NumberAnimation {
                id: stepFade
                target: stepLoader.item
                property: "opacity"
                to: 1
                duration: 450
                easing.type: Easing.InOutQuad
            }
        }
        Item {
            objectName: "onboarding.footer"
            visible: flowView.flow.step === "welcome" || flowView.flow.step === "results"
            Layout.fillWidth: true
            Layout.leftMargin: 48
            Layout.rightMargin: 48
            Layout.bottomMargin: 40
            Layout.topMargin: flowView.flow.step === "results" ? 64 : 16
            implicitHeight: footerColumn.implicitHeight

            Column {
                id: footerColumn
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                OnboardingPrimaryButton {
                    objectName: "onboarding.getStarted"
                    visible: flowView.flow.step === "welcome"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Strings.localized("Get started")
                    systemImage: "arrow.forward"
                    onClicked: flowView.flow.getStarted()
                }
                OnboardingPrimaryButton {
                    objectName: "onboarding.clean"
                    visible: flowView.flow.step === "results"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: flowView.flow.primaryTitle
                    leadingSystemImage: flowView.flow.isResultsCleaning ? "" : "trash"
                    isLoading: flowView.flow.isResultsCleaning
                    onClicked: flowView.flow.startResultsCleanup()
                }
                OnboardingSecondaryButton {
                    objectName: "onboarding.review"
                    visible: flowView.flow.step === "results"
                    anchors.horizontalCenter: parent.horizontalCenter
                    enabled: !flowView.flow.isResultsCleaning
                    text: Strings.localized("Review everything first")
                    onClicked: flowView.flow.exitToReviewPath()
                }
            }
        }
        Item {
            visible: flowView.flow.step === "results"
            Layout.fillHeight: true
        }
    }

    CelebrationLayer {
        objectName: "onboarding.celebration"
        anchors.fill: parent
        z: 50
        controller: flowView.flow.celebration
        fadeMilliseconds: Motion.reduced ? 0 : 350
    }

    Component {
        id: welcomeStep
        OnboardingWelcomeStep {}
    }
    Component {
        id: firstScanStep
        // qmllint disable unqualified
        OnboardingFirstScanStep { flow: flowView.flow }
        // qmllint enable unqualified
    }
    Component {
        id: resultsStep
        // qmllint disable unqualified
        OnboardingResultsStep { flow: flowView.flow }
        // qmllint enable unqualified
    }
    Component {
        id: lookDeeperStep
        LookDeeperView {
            // qmllint disable unqualified
            store: flowView.flow.store
            // qmllint enable unqualified
            isOnboarding: true
            // qmllint disable unqualified
            didClean: flowView.flow.didCleanBeforeLookDeeper
            onNotNow: flowView.flow.exitAfterLookDeeper()
            onFinished: flowView.flow.exitAfterLookDeeper()
            // qmllint enable unqualified
        }
    }
}
