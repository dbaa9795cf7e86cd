import QtQuick
import QtQuick.Templates as T
import Vantorel

// One option of a dropdown list: its label (figures in the rounded design)
// and a check mark at the current choice. Disabled rows are dimmed, take no
// clicks and say when they become available.
T.AbstractButton {
    id: row

    property string label
    property bool isSelected: false
    property bool isEnabled: true

    enabled: isEnabled
    hoverEnabled: true
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: isEnabled ? 1 : 0.4

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selectable: true
    Accessible.selected: isSelected
    Accessible.description: isEnabled ? "" : Strings.localized("Available after the scan finishes")

    contentItem: Item {
        implicitWidth: plainWidth.implicitWidth + 6 + check.implicitWidth
        implicitHeight: Math.max(text.implicitHeight, check.implicitHeight)

        // Reserves the width of the plain label so the figures' design never
        // changes the row's width.
        Text {
            id: plainWidth
            visible: false
            text: row.label
            font: AppStyle.body
        }
        FiguresText {
            id: text
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 6 - check.width
            figures: row.label
            style: AppStyle.body
            color: AppColors.textPrimary
            maximumLineCount: 1
        }
        Symbol {
            id: check
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            systemImage: "checkmark"
            size: 11
            font.weight: Font.DemiBold
            color: AppColors.textPrimary
            opacity: row.isSelected ? 1 : 0
        }
    }

    background: Rectangle {
        radius: 6
        color: row.hovered && row.isEnabled ? AppColors.fillSecondary : "transparent"
    }
}
