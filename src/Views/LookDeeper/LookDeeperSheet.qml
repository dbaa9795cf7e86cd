import QtQuick
import QtQuick.Controls
import Vantorel

// Unbound on purpose: Qt 6.4 cannot load an inline component bound to its
// file into a Loader.

// The look-deeper invitation as a sheet over the main window, shown while
// the store's isLookDeeperPresented is set; closing it clears the flag.
Popup {
    id: sheet

    required property QtObject store
    // The window's presenter decides when the invitation is the one sheet
    // showing; on its own the sheet follows the store's flag.
    // qmllint disable
    property bool shown: store.isLookDeeperPresented
    // qmllint enable

    objectName: "lookDeeperSheet"
    modal: true
    anchors.centerIn: parent
    width: 580
    padding: 32
    closePolicy: Popup.NoAutoClose
    // The store comes from the executable as a plain object: its flag is
    // read and written unchecked.
    // qmllint disable
    visible: sheet.shown
    onClosed: sheet.store.isLookDeeperPresented = false
    // qmllint enable

    background: Rectangle {
        radius: 14
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: AppColors.statusSafeFill }
            GradientStop { position: 1; color: AppColors.surfaceBase }
        }
    }

    contentItem: Loader {
        // A new presentation is a new invitation: asking again, hint hidden.
        active: sheet.visible
        sourceComponent: LookDeeperView {
            // qmllint disable unqualified
            store: sheet.store
            onNotNow: sheet.close()
            onFinished: sheet.close()
            // qmllint enable unqualified
        }
    }
}
