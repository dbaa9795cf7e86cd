import QtQuick
import Vantorel

// The title of an onboarding step, centred across the full width.
Text {
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    font: AppStyle.title
    color: AppColors.textPrimary
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
