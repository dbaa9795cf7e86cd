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
            // A row enters at the end of the list: it is drawn only from its
            // own slot, fading in from 8 points lower. The slot is laid out by
            // the list before anything of the row shows, so a new finding
            // never flashes in the top slot over the first row.
            delegate: Item {
                id: slot
                required property string findingId
                required property var icon
                required property string title
                required property string formattedSize
                width: ListView.view ? ListView.view.width : 0
                height: 56

                ScanListRow {
                    id: row
                    objectName: "onboarding.finding." + slot.findingId
                    width: slot.width
                    height: slot.height
                    icon: slot.icon
                    title: slot.title
                    formattedSize: slot.formattedSize
                    opacity: Motion.reduced ? 1 : 0
                    y: Motion.reduced ? 0 : 8
                }
                ParallelAnimation {
                    running: !Motion.reduced
                    NumberAnimation { target: row; property: "opacity"; to: 1; duration: 400; easing.type: Easing.OutCubic }
                    NumberAnimation { target: row; property: "y"; to: 0; duration: 400; easing.type: Easing.OutCubic }
                }
            }
        }
    }
}
