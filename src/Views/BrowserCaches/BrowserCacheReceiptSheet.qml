pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vantorel

// The receipt of a browser-cache cleanup: what moved to the Trash, what
// could not be moved and which running browsers were skipped. Shown while
// the store holds a receipt; closing it clears the receipt.
Dialog {
    id: sheet

    required property BrowserCachesViewModel model

    objectName: "receiptSheet"
    modal: true
    anchors.centerIn: parent
    width: 380
    visible: sheet.model.hasReceipt
    closePolicy: Popup.CloseOnEscape
    title: Strings.localized("Cleanup receipt")

    Column {
        width: parent.width
        spacing: 6
        Repeater {
            model: sheet.model.receiptLines
            delegate: Text {
                required property string modelData
                required property int index
                objectName: "receiptSheet.line" + index
                text: modelData
                font: AppStyle.body
                color: AppColors.textPrimary
            }
        }
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 12
        AppButton {
            objectName: "receiptSheet.done"
            role: ButtonRole.Primary
            text: Strings.localized("Done")
            onClicked: sheet.close()
        }
    }
    onClosed: sheet.model.dismissReceipt()
}
