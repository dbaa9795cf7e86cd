import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantorel

// The application's capsule button. `role` picks the colours (ButtonRole:
// Primary, Secondary, Destructive, Quiet, Soft), `size` the height, padding
// and font (ButtonSize: Small, Regular, Large), `widthRule` the width
// (ButtonWidthRule: Fit, Fill, Square, or Fixed with `fixedWidth` as the
// whole button's width).
T.AbstractButton {
    id: control

    property int role: ButtonRole.Secondary
    property int size: ButtonSize.Regular
    property int widthRule: ButtonWidthRule.Fit
    property real fixedWidth: 0
    // A symbol drawn before the title (the title-and-icon label).
    property string systemImage

    readonly property var metrics: ControlStyle.buttonMetrics(size, widthRule, fixedWidth)
    readonly property bool isActive: enabled && hovered
    readonly property var colors: ControlStyle.buttonColors(role, down, isActive)
    // The label's width when the rule fixes it, -1 when the label sizes itself.
    readonly property real labelWidth: metrics.labelWidth
    readonly property color foregroundColor: AppColors.named(colors.foreground, AppColors.isDark)
    readonly property color backgroundColor: AppColors.named(colors.background, AppColors.isDark)

    hoverEnabled: true
    font: metrics.font
    leftPadding: metrics.sidePadding
    rightPadding: metrics.sidePadding
    topPadding: 0
    bottomPadding: 0
    implicitHeight: metrics.height
    implicitWidth: (labelWidth >= 0 ? labelWidth : implicitContentWidth) + leftPadding + rightPadding
    Layout.fillWidth: metrics.fillsWidth
    opacity: ControlStyle.buttonOpacity(enabled)

    FocusRing {
        owner: control
        cornerRadius: control.height / 2
    }

    // The whole capsule takes clicks, the corners outside it do not.
    containmentMask: QtObject {
        function contains(point: point): bool {
            const r = control.height / 2
            const cx = Math.min(Math.max(point.x, r), Math.max(r, control.width - r))
            return Math.pow(point.x - cx, 2) + Math.pow(point.y - r, 2) <= r * r
        }
    }

    Behavior on opacity {
        enabled: !Motion.reduced
        NumberAnimation { duration: 280; easing.type: Easing.InOutQuad }
    }

    contentItem: Item {
        implicitWidth: label.implicitWidth + (symbol.visible ? symbol.implicitWidth + row.spacing : 0)
        implicitHeight: label.implicitHeight
        clip: control.labelWidth >= 0

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            width: Math.min(implicitWidth, parent.width)

            Symbol {
                id: symbol
                visible: control.systemImage !== ""
                systemImage: control.systemImage
                size: control.font.pixelSize
                color: control.foregroundColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                text: control.text
                font: control.font
                color: control.foregroundColor
                maximumLineCount: 1
                elide: Text.ElideRight
                width: Math.min(implicitWidth, row.parent.width - (symbol.visible ? symbol.width + row.spacing : 0))
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        implicitHeight: control.metrics.height
        radius: height / 2
        color: control.backgroundColor
        border.width: control.colors.border !== "" ? 1 : 0
        border.color: control.colors.border !== "" ? AppColors.named(control.colors.border, AppColors.isDark) : "transparent"

        Behavior on color {
            enabled: !Motion.reduced
            ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }
}
