import QtQuick
import QtQuick.Layouts
import Vantorel

// The last row of every removal sheet: the size sentence, then Cancel
// (Escape) and the destructive confirm button (Return), which is disabled
// while nothing would be removed.
RowLayout {
    id: footer

    property string sizeLine
    property string cancelTitle: "Cancel"
    property string confirmTitle
    property int itemCount: 0
    // Lets the sheet's objectName prefix its buttons' names.
    property string namePrefix

    signal cancelRequested()
    signal confirmRequested()

    readonly property bool confirmEnabled: itemCount > 0

    // The sheet forwards its keys here.
    function handleKey(event) {
        if (event.key === Qt.Key_Escape) {
            footer.cancelRequested()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (footer.confirmEnabled)
                footer.confirmRequested()
            event.accepted = true
        }
    }

    spacing: 12

    Text {
        objectName: footer.namePrefix + ".sizeLine"
        text: footer.sizeLine
        font: AppStyle.numbers(AppStyle.metadataEmphasis)
        color: AppColors.textSecondary
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
    AppButton {
        objectName: footer.namePrefix + ".cancel"
        text: Strings.localized(footer.cancelTitle)
        role: ButtonRole.Secondary
        onClicked: footer.cancelRequested()
    }
    AppButton {
        objectName: footer.namePrefix + ".confirm"
        text: footer.confirmTitle
        role: ButtonRole.Destructive
        enabled: footer.confirmEnabled
        onClicked: footer.confirmRequested()
    }
}
