import QtQuick
import QtQuick.Layouts
import Vantorel

// The first scan: the loading title, the bar and the findings as the
// reveal shows them, one at a time. Its rules live in the flow's model.
Item {
    id: step

    required property OnboardingFlowModel flow

    objectName: "onboarding.firstScan"

    Component.onCompleted: flow.firstScanAppeared()
    Component.onDestruction: flow.firstScanDisappeared()

    ColumnLayout {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(520, step.width)
        height: step.height
        spacing: 16

        OnboardingLoadingStepTitle {
            objectName: "onboarding.firstScan.title"
            Layout.fillWidth: true
            baseText: Strings.localized("Running your first scan")
        }
        OnboardingProgressBar {
            objectName: "onboarding.firstScan.progress"
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            progress: step.flow.combinedProgress
        }
        OnboardingFadingScrollView {
            objectName: "onboarding.firstScan.findings"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8
            // qmllint disable type
            model: step.flow.reveal.revealedItems
            // qmllint enable type
            Accessible.role: Accessible.List
            Accessible.name: step.flow.itemsFoundLabel
            delegate: ScanListRow {
                required property string findingId
                required icon
                required title
                required formattedSize
                objectName: "onboarding.finding." + findingId
                width: ListView.view ? ListView.view.width : 0
                height: 56
            }
        }
    }
}
