pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Vantorel

// The application's popup picker. The owner gives the trigger (any item; a
// button's `clicked` opens the list, any other item opens it on a tap), the
// options, the current `selection`, how an option reads (`optionLabel`) and
// whether it may be chosen now (`isOptionEnabled`); choosing an enabled
// option emits `selected(option)` and closes the list. The list floats in a
// window of its own, 4 points below the trigger, at least as wide as the
// trigger, and closes on a click or scroll elsewhere and on Escape.
Item {
    id: dropdown

    property Item trigger
    property var options: []
    property var selection
    property var optionLabel: function (option) { return String(option) }
    property var isOptionEnabled: function (option) { return true }

    readonly property bool isOpen: controller.isVisible
    readonly property real popupWidth: ControlStyle.dropdownWidth(options.map(o => labelOf(o)), width)
    readonly property alias panel: panelWindow

    signal selected(var option)

    implicitWidth: trigger ? trigger.implicitWidth : 0
    implicitHeight: trigger ? trigger.implicitHeight : 0

    function toggle() {
        if (controller.isVisible) {
            controller.dismiss()
            return
        }
        controller.present(dropdown)
    }

    // The owner's functions, called through one place each.
    function labelOf(option): string {
        const label = optionLabel
        return label(option)
    }
    function isEnabledOption(option): bool {
        const check = isOptionEnabled
        return check(option)
    }

    function choose(option) {
        // Enablement may have changed since the list was drawn.
        if (!isEnabledOption(option))
            return
        selected(option)
        controller.dismiss()
    }

    onTriggerChanged: {
        if (!trigger)
            return
        trigger.parent = dropdown
        trigger.anchors.fill = dropdown
        const button = trigger as T.AbstractButton
        if (button)
            button.clicked.connect(toggle)
    }

    TapHandler {
        enabled: dropdown.trigger !== null && !(dropdown.trigger as T.AbstractButton)
        onTapped: dropdown.toggle()
    }

    Component.onDestruction: controller.dismiss()
    onVisibleChanged: if (!visible) controller.dismiss()

    DropdownPanelController {
        id: controller
        panel: panelWindow
    }

    Window {
        id: panelWindow
        objectName: "dropdownPanel"
        flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
        color: "transparent"
        width: list.width
        height: list.height
        onWidthChanged: controller.update()
        onHeightChanged: controller.update()

        Rectangle {
            id: list
            width: dropdown.popupWidth
            height: rows.implicitHeight + 12
            radius: 8
            color: AppColors.surfaceRaised
            border.width: 1
            border.color: AppColors.borderSubtle
            clip: true

            Column {
                id: rows
                x: 6
                y: 6
                width: parent.width - 12
                spacing: 2

                Repeater {
                    model: dropdown.options
                    delegate: AppDropdownRow {
                        required property var modelData
                        width: rows.width
                        label: dropdown.labelOf(modelData)
                        isSelected: modelData === dropdown.selection
                        isEnabled: dropdown.isEnabledOption(modelData)
                        onClicked: dropdown.choose(modelData)
                    }
                }
            }
        }
    }
}
