import QtQuick
import QtQuick.Controls
import Vantorel
// The application object comes from the executable, not from this module,
// so qmllint cannot know its type.
// qmllint disable

// Asked before quitting while a cleanup runs; only "Quit Anyway" quits.
Dialog {
    id: dialog

    signal answered(bool quitAnyway)

    modal: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: 420
    title: qsTr("Brisklet is still cleaning")

    Label {
        width: parent.width
        wrapMode: Text.WordWrap
        text: qsTr("Brisklet is still cleaning. Quitting now may leave some items partially removed.")
    }

    footer: DialogButtonBox {
        Button {
            objectName: "quitAnyway"
            text: qsTr("Quit Anyway")
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            objectName: "keepCleaning"
            text: qsTr("Keep Cleaning")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    onAccepted: dialog.answered(true)
    onRejected: dialog.answered(false)
}
