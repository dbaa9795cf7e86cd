import QtQuick
import QtQuick.Layouts
import Vantorel

// Inside an expanded suite: the note that the suite brings its own
// uninstaller, with the button that opens it.
RowLayout {
    id: note

    property string text
    property string openTitle

    signal open()

    spacing: 8

    Symbol {
        systemImage: "info.circle"
        size: 12
        color: AppColors.textSecondary
    }
    Text {
        text: note.text
        font: AppStyle.callout
        color: AppColors.textSecondary
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Layout.rightMargin: 12
    }
    AppButton {
        objectName: "suiteUninstallerNote.open"
        text: note.openTitle
        role: ButtonRole.Secondary
        size: ButtonSize.Small
        widthRule: ButtonWidthRule.Fit
        onClicked: note.open()
    }
}
