pragma ComponentBehavior: Bound

import QtQuick
import Vantorel

// "That's room for" and the size comparisons as chips, "or" between them;
// the chips move under the prefix when both do not fit side by side. Read
// as one line: "That's room for A or B". `items` are {id, symbol,
// displayLabel}.
Item {
    id: line

    property var items: []
    // The width the line may take; its parent's by default.
    property real availableWidth: parent ? parent.width : implicitWidth
    property color color: AppColors.textSecondary
    readonly property bool sideBySide: prefix.implicitWidth + 8 + chips.implicitWidth <= availableWidth

    implicitWidth: sideBySide ? prefix.implicitWidth + 8 + chips.implicitWidth
                              : Math.max(prefix.implicitWidth, chips.implicitWidth)
    implicitHeight: sideBySide ? Math.max(prefix.implicitHeight, chips.implicitHeight)
                               : prefix.implicitHeight + 8 + chips.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: OnboardingRules.comparisonAccessibleName(line.items)

    Text {
        id: prefix
        objectName: "comparisonPrefix"
        x: line.sideBySide ? 0 : (line.width - implicitWidth) / 2
        y: line.sideBySide ? (line.height - implicitHeight) / 2 : 0
        text: Strings.localized("That's room for")
        font: AppStyle.weight(AppStyle.sectionTitle, Font.Normal)
        color: AppColors.textSecondary
        horizontalAlignment: Text.AlignHCenter
        Accessible.ignored: true
    }
    Row {
        id: chips
        x: line.sideBySide ? prefix.implicitWidth + 8 : (line.width - implicitWidth) / 2
        y: line.sideBySide ? (line.height - implicitHeight) / 2 : prefix.implicitHeight + 8
        spacing: 8

        Repeater {
            model: line.items
            delegate: Row {
                id: entry

                required property var modelData
                required property int index

                spacing: 8

                Text {
                    visible: entry.index > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: Strings.localized("or")
                    font: AppStyle.weight(AppStyle.sectionTitle, Font.Normal)
                    color: AppColors.textTertiary
                    Accessible.ignored: true
                }
                Rectangle {
                    objectName: "comparisonChip"
                    implicitWidth: chip.implicitWidth + 24
                    implicitHeight: chip.implicitHeight + 12
                    width: implicitWidth
                    height: implicitHeight
                    radius: height / 2
                    color: AppColors.fillSecondary
                    border.width: 1
                    border.color: AppColors.borderStrong
                    Accessible.ignored: true

                    Row {
                        id: chip
                        anchors.centerIn: parent
                        spacing: 6
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            systemImage: entry.modelData.symbol
                            size: 11
                            color: AppColors.textSecondary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.modelData.displayLabel
                            font: AppStyle.weight(AppStyle.sectionTitle, Font.Medium)
                            color: AppColors.textSecondary
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }
    }
}
