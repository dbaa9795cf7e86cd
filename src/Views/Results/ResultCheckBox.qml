import QtQuick
import QtQuick.Templates as T
import Vantorel

// The check box of result lists, tinted with the action colour; with
// `tristate` it shows the mixed state as a dash. Its owner decides what a
// click changes: the box never changes its own state, so what it shows is
// always what the owner's model says.
T.CheckBox {
    id: control

    // How strongly the box is drawn; a disabled select-all box is greyed,
    // a row's box only draws the row's state and is never greyed.
    property bool greysWhenDisabled: true

    nextCheckState: function () { return control.checkState }
    spacing: 8
    padding: 0
    font: AppStyle.body
    opacity: greysWhenDisabled && !enabled ? 0.45 : 1
    implicitWidth: leftPadding + implicitIndicatorWidth + (text !== "" ? spacing + implicitContentWidth : 0) + rightPadding
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight)

    FocusRing {
        owner: control
        cornerRadius: 4
    }

    indicator: Rectangle {
        readonly property bool isOn: control.checkState !== Qt.Unchecked
        implicitWidth: 16
        implicitHeight: 16
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 4
        color: isOn ? AppColors.actionPrimary : AppColors.surfaceCard
        border.width: isOn ? 0 : 1
        border.color: AppColors.borderStrong

        Symbol {
            anchors.centerIn: parent
            visible: control.checkState === Qt.Checked
            systemImage: "checkmark"
            size: 10
            font.weight: Font.Bold
            color: AppColors.onActionPrimary
        }
        Rectangle {
            anchors.centerIn: parent
            visible: control.checkState === Qt.PartiallyChecked
            width: 8
            height: 2
            radius: 1
            color: AppColors.onActionPrimary
        }
    }

    contentItem: Text {
        leftPadding: control.text !== "" ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: AppColors.textPrimary
        verticalAlignment: Text.AlignVCenter
        visible: control.text !== ""
    }
}
