import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The Everything-else page's header, in place of the section header: back
// to the overview, the measurement's timing, and measure or stop. It offers
// nothing that changes the disk.
Item {
    id: bar

    required property QtObject store

    objectName: "everythingElse.header"
    implicitHeight: 20 + Math.max(back.height, measure.height) + 12

    // qmllint disable
    EverythingElsePageModel {
        id: headerModel
        store: bar.store
    }
    // qmllint enable

    Shortcut {
        sequence: "Ctrl+["
        onActivated: headerModel.back()
    }

    Row {
        x: 24
        y: 20
        spacing: 8
        AppButton {
            id: back
            objectName: "everythingElse.back"
            role: ButtonRole.Soft
            size: ButtonSize.Regular
            widthRule: ButtonWidthRule.Fit
            systemImage: "chevron.left"
            text: Strings.localized("Overview")
            Basic.ToolTip.visible: hovered
            Basic.ToolTip.text: Strings.localized("Back to the Overview")
            onClicked: headerModel.back()
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        y: 20
        spacing: 8
        ScanTimingLabel {
            objectName: "everythingElse.timing"
            anchors.verticalCenter: parent.verticalCenter
            identity: "everythingElse"
            isScanning: headerModel.isMeasuring
            isComplete: headerModel.hasSessionResults
        }
        AppButton {
            id: measure
            objectName: "everythingElse.measureAgain"
            role: ButtonRole.Secondary
            size: ButtonSize.Regular
            widthRule: ButtonWidthRule.Fit
            systemImage: headerModel.measureSymbol
            text: headerModel.measureTitle
            Basic.ToolTip.visible: hovered
            Basic.ToolTip.text: headerModel.measureHelp
            onClicked: headerModel.measureOrStop()
        }
    }
}
