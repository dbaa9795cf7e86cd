import QtQuick
import Vantorel

// The capsule label of filter controls. As a Dropdown chip it shows a
// filter's current value with a chevron (the trigger of AppDropdown); as a
// Tab chip it is one of a row of exclusive filters, drawn in its tier's
// colours while selected, with an optional count. It only draws: the owner
// decides what a click does. A tab keeps its width when selected.
Rectangle {
    id: chip

    property int style: FilterChipStyle.Tab
    property string label
    property bool isSelected: false
    property int tier: FilterChipTier.Neutral
    property string leadingSystemImage
    // -1 for no count.
    property int count: -1

    readonly property bool isTab: style === FilterChipStyle.Tab
    readonly property var colors: ControlStyle.filterChipColors(style, isSelected, tier)
    readonly property color foregroundColor: AppColors.named(colors.foreground, AppColors.isDark)
    readonly property color countColor: AppColors.named(colors.count, AppColors.isDark)
    readonly property color backgroundColor: AppColors.named(colors.background, AppColors.isDark)

    implicitWidth: parts.implicitWidth + 24
    implicitHeight: parts.implicitHeight + 12
    radius: height / 2
    color: backgroundColor
    border.width: 1
    border.color: AppColors.borderSubtle
    Accessible.role: Accessible.Button
    Accessible.name: Strings.localized(label)
    Accessible.checked: isTab && isSelected

    Behavior on color {
        enabled: !Motion.reduced
        ColorAnimation { duration: 150; easing.type: Easing.InOutQuad }
    }

    Row {
        id: parts
        anchors.centerIn: parent
        spacing: 6

        Symbol {
            objectName: "leadingSymbol"
            visible: chip.leadingSystemImage !== ""
            systemImage: chip.leadingSystemImage
            size: AppStyle.callout.pixelSize
            width: 14
            height: 14
            clip: true
            color: chip.foregroundColor
            anchors.verticalCenter: parent.verticalCenter
        }
        // The heavier text reserves the width, so selecting never resizes.
        Item {
            objectName: "label"
            visible: chip.label !== ""
            implicitWidth: chip.isTab ? reserve.implicitWidth : shown.implicitWidth
            implicitHeight: shown.implicitHeight
            anchors.verticalCenter: parent.verticalCenter
            Text {
                id: reserve
                visible: chip.isTab
                opacity: 0
                text: Strings.localized(chip.label)
                font: AppStyle.headline
                Accessible.ignored: true
            }
            Text {
                id: shown
                // A dropdown's value sets its figures in the rounded design.
                text: chip.isTab ? Strings.localized(chip.label) : AppStyle.figuresHtml(chip.label)
                textFormat: chip.isTab ? Text.PlainText : Text.RichText
                font: chip.isTab && chip.isSelected ? AppStyle.weight(AppStyle.body, Font.DemiBold) : AppStyle.body
                color: chip.foregroundColor
                maximumLineCount: 1
            }
        }
        Symbol {
            objectName: "chevron"
            visible: !chip.isTab
            systemImage: "chevron.down"
            size: 10
            font.weight: Font.DemiBold
            color: AppColors.textSecondary
            anchors.verticalCenter: parent.verticalCenter
        }
        RollingText {
            objectName: "count"
            visible: chip.isTab && chip.count >= 0
            value: chip.count >= 0 ? String(chip.count) : ""
            font: AppStyle.numbers(AppStyle.rowTitle)
            color: chip.countColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
