pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Vantorel

// The safety chips above a result list: All, Safe to Clean, Check First,
// each with the number of findings behind it and Ctrl+Alt+1, 2, 3 as its
// shortcut. It shows `filter` (a raw value) and reports the chip picked;
// the list stores the choice.
Flickable {
    id: chips

    property string filter: "all"
    // Raw value to count; a filter without a key counts 0.
    property var counts: ({})

    signal picked(string rawValue)

    implicitHeight: 34
    contentWidth: chipRow.implicitWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: false

    Row {
        id: chipRow
        y: 2
        height: chips.height - 4
        spacing: 4

        Repeater {
            model: SafetyFilterOptions.all

            T.AbstractButton {
                id: chip

                required property string modelData
                readonly property int count: chips.counts[modelData] ?? 0
                readonly property bool isSelected: chips.filter === modelData

                objectName: "safetyChip." + modelData
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: label.implicitWidth
                implicitHeight: label.implicitHeight
                opacity: count === 0 && !isSelected ? 0.45 : 1
                Accessible.role: Accessible.Button
                Accessible.name: Strings.localized(SafetyFilterOptions.displayName(modelData)) + ", " + count + " "
                                 + Strings.localized("items")
                Accessible.checkable: true
                Accessible.checked: isSelected
                hoverEnabled: true
                onClicked: chips.picked(modelData)

                FocusRing {
                    owner: chip
                    cornerRadius: chip.height / 2
                }

                Basic.ToolTip.visible: hovered
                Basic.ToolTip.delay: 600
                Basic.ToolTip.text: SafetyFilterOptions.tooltipHint(modelData)

                Behavior on opacity {
                    enabled: !Motion.reduced
                    NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
                }

                contentItem: Item {}
                background: FilterChip {
                    id: label
                    style: FilterChipStyle.Tab
                    label: SafetyFilterOptions.displayName(chip.modelData)
                    isSelected: chip.isSelected
                    tier: SafetyFilterOptions.chipTier(chip.modelData)
                    leadingSystemImage: SafetyFilterOptions.chipSymbolName(chip.modelData, chip.isSelected)
                    count: chip.count
                    Accessible.ignored: true
                }

                Shortcut {
                    sequence: "Ctrl+Alt+" + SafetyFilterOptions.shortcutDigit(chip.modelData)
                    onActivated: chips.picked(chip.modelData)
                }
            }
        }
    }
}
