import QtQuick
import Vantorel

// The secondary button of onboarding screens, 240 points wide.
AppButton {
    role: ButtonRole.Secondary
    size: ButtonSize.Large
    widthRule: ButtonWidthRule.Fixed
    fixedWidth: 240
    Accessible.name: text
}
