import QtQuick
import Vantorel

// The timing of the scan a page header stands for: "1:05 elapsed" or
// "About 1:30 left" while it runs, "100% complete" with a check mark once
// the step holds this run's results, nothing otherwise. A new `identity`
// is a new label, so each step keeps its own durations.
Row {
    id: label

    property string identity
    property bool isScanning
    property bool isComplete
    readonly property alias text: timing.text

    spacing: 4
    visible: timing.text !== ""
    Accessible.role: Accessible.StaticText
    Accessible.name: timing.text

    ScanTimingLabelModel {
        id: timing
    }
    function push() { timing.update(label.identity, label.isScanning, label.isComplete) }
    onIdentityChanged: push()
    onIsScanningChanged: push()
    onIsCompleteChanged: push()
    Component.onCompleted: { push(); timing.appear() }

    Symbol {
        anchors.verticalCenter: parent.verticalCenter
        visible: timing.showsCompletion
        systemImage: "checkmark.circle.fill"
        size: AppStyle.metadata.pointSize
        color: AppColors.statusSafeText
    }
    Text {
        objectName: "scanTimingText"
        anchors.verticalCenter: parent.verticalCenter
        text: timing.text
        font: AppStyle.numbers(AppStyle.weight(AppStyle.metadata, Font.DemiBold))
        color: AppColors.textSecondary
        Accessible.ignored: true
    }
}
