import QtQuick
import Vantorel

// The start prompt in the empty map before anything was measured. It holds
// no state: "Measure" runs the action the map was given.
Column {
    id: status

    signal measure()

    objectName: "everythingElse.startPrompt"
    spacing: 12
    Accessible.role: Accessible.Grouping
    Accessible.name: title.text + ". " + explanation.text

    Text {
        id: title
        width: parent.width
        text: Strings.localized("See what this space holds")
        font: AppStyle.sectionTitle
        color: AppColors.textPrimary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    Text {
        id: explanation
        width: parent.width
        text: Strings.localized("Brisklet walks your home folder and Library. It can take a few minutes, and nothing is changed.")
        font: AppStyle.callout
        color: AppColors.textSecondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    AppButton {
        objectName: "everythingElse.measure"
        anchors.horizontalCenter: parent.horizontalCenter
        role: ButtonRole.Primary
        size: ButtonSize.Regular
        widthRule: ButtonWidthRule.Fit
        text: Strings.localized("Measure")
        onClicked: status.measure()
    }
}
