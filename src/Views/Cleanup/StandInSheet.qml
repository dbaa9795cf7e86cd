import QtQuick
import QtQuick.Layouts
import Vantorel

// The sheet of a screen that is not part of this window yet: its title and
// one button that closes it through the store, so nothing stays open
// behind it.
WindowSheet {
    id: sheet

    property string title
    property string sheetName

    signal closeRequested()

    objectName: "standInSheet"
    onKeyPressed: event => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            sheet.closeRequested()
            event.accepted = true
        }
    }

    ColumnLayout {
        implicitWidth: 420
        implicitHeight: 160
        spacing: 20

        Text {
            objectName: "standInSheet.title"
            text: sheet.title
            font: AppStyle.pageTitle
            color: AppColors.textPrimary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.margins: 24
        }
        Item { Layout.fillHeight: true }
        AppButton {
            objectName: "standInSheet.close"
            text: Strings.localized("Close")
            role: ButtonRole.Primary
            Layout.alignment: Qt.AlignRight
            Layout.margins: 24
            onClicked: sheet.closeRequested()
        }
    }
}
