import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import Vantorel

// The buttons at the end of a page header: "Look deeper" where the scan is
// limited, the scan or stop button (Ctrl+R) and the clean button, with the
// confirmation that precedes a safe clean from the overview. Draws nothing
// on a page that lacks either action.
Row {
    id: bar

    required property QtObject store
    required property string tab
    // The disk figures the confirmation sets the Safe bytes against.
    property QtObject diskStore: null

    readonly property alias model: barModel
    // The two actions as plain values (title, isDisabled, help, ...).
    readonly property var secondaryAction: barModel.secondary
    readonly property var primaryAction: barModel.primary

    spacing: 8
    visible: barModel.showsBar

    PageHeaderActionBarModel {
        id: barModel
        // The store's C++ type is not registered with QML.
        // qmllint disable
        store: bar.store
        // qmllint enable
        tab: bar.tab
    }

    LookDeeperHeaderButton {
        objectName: "header.lookDeeper"
        store: bar.store
        anchors.verticalCenter: parent.verticalCenter
        visible: opacity > 0
        opacity: barModel.showsLookDeeper ? 1 : 0
        Behavior on opacity {
            enabled: !Motion.reduced
            NumberAnimation { duration: 250 }
        }
    }

    AppButton {
        id: secondaryButton
        objectName: "header.secondaryButton"
        anchors.verticalCenter: parent.verticalCenter
        role: ButtonRole.Secondary
        widthRule: ButtonWidthRule.Fit
        enabled: !bar.secondaryAction.isDisabled
        text: bar.secondaryAction.title || ""
        Accessible.name: bar.secondaryAction.accessibilityTitle || ""
        Basic.ToolTip.visible: hovered && (bar.secondaryAction.help || "") !== ""
        Basic.ToolTip.text: bar.secondaryAction.help || ""
        contentItem: MorphingActionLabel {
            action: bar.secondaryAction
            color: secondaryButton.foregroundColor
            font: secondaryButton.font
        }
        onClicked: barModel.pressSecondary()
    }

    AppButton {
        id: primaryButton
        objectName: "header.primaryButton"
        anchors.verticalCenter: parent.verticalCenter
        role: ButtonRole.Primary
        widthRule: ButtonWidthRule.Fit
        enabled: !bar.primaryAction.isDisabled
        text: bar.primaryAction.title || ""
        Accessible.name: bar.primaryAction.accessibilityTitle || ""
        Basic.ToolTip.visible: hovered && (bar.primaryAction.help || "") !== ""
        Basic.ToolTip.text: bar.primaryAction.help || ""
        contentItem: MorphingActionLabel {
            action: bar.primaryAction
            color: primaryButton.foregroundColor
            font: primaryButton.font
        }
        onClicked: barModel.pressPrimary()

        Popup {
            id: safeCleanConfirmation
            objectName: "safeCleanConfirmation"
            y: primaryButton.height + 6
            x: primaryButton.width - width
            visible: barModel.isConfirmingSafeClean
            // Escape reaches the popup only while it holds the focus.
            focus: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            onClosed: barModel.cancelSafeClean()
            background: Rectangle {
                radius: 12
                color: AppColors.surfaceRaised
                border.color: AppColors.borderSubtle
            }
            // The popup stays inside the window.
            margins: 8
            padding: 24
            contentItem: OverviewCleanSafeConfirmation {
                // qmllint disable
                model: OverviewCleanSafeConfirmationModel {
                    store: bar.store
                    diskStore: bar.diskStore
                }
                // qmllint enable
                onCancel: barModel.cancelSafeClean()
                onConfirm: barModel.confirmSafeClean(Motion.reduced)
                onReview: category => barModel.reviewCategory(category)
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+R"
        enabled: barModel.showsBar
        onActivated: barModel.pressSecondaryShortcut()
    }
}
