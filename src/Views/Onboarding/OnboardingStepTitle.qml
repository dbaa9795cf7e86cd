import QtQuick
import Vantorel

// The title of an onboarding step, centred.
Text {
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    font: AppStyle.weight(AppStyle.title, Font.Bold)
    color: AppColors.textPrimary
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
