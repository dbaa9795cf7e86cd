import QtQuick
import Vantorel

// The secondary button of onboarding screens.
AppButton {
    role: ButtonRole.Quiet
    size: ButtonSize.Large
    widthRule: ButtonWidthRule.Fit
}
