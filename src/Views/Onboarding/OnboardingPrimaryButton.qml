import QtQuick
import Vantorel

// The primary button of onboarding screens.
AppButton {
    role: ButtonRole.Primary
    size: ButtonSize.Large
    widthRule: ButtonWidthRule.Fit
}
