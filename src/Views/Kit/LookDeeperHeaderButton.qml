import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The page-header button that asks the main window for the look-deeper
// sheet.
AppButton {
    id: button

    // The central store; only its isLookDeeperPresented flag is touched.
    required property QtObject store

    role: ButtonRole.Secondary
    size: ButtonSize.Regular
    widthRule: ButtonWidthRule.Fit
    systemImage: "lock.open"
    text: Strings.localized("Look deeper")
    Basic.ToolTip.visible: hovered
    Basic.ToolTip.text: Strings.localized("Some places are still locked. Let Brisklet look deeper.")
    onClicked: store.isLookDeeperPresented = true
}
