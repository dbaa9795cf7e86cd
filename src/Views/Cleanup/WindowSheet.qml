import QtQuick
import QtQuick.Controls
import Vantorel

// A modal sheet over the main window. It opens while `shown` holds and
// closes when it stops; it never closes itself, so the value that drives
// it always says what is on screen. Keys go to `keyPressed`.
Popup {
    id: sheet

    property bool shown: false
    property color surface: AppColors.surfaceBase

    signal keyPressed(var event)

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    visible: shown

    background: Rectangle {
        color: sheet.surface
        radius: 14
        border.width: 1
        border.color: AppColors.borderSubtle
    }
    Overlay.modal: Rectangle {
        color: AppColors.scrim
    }

    // The content takes the keys; the popup hands them on.
    contentItem: FocusScope {
        id: scope
        // The popup is no item of the window; its content carries the name
        // that finds the sheet on screen.
        objectName: sheet.objectName
        focus: true
        Keys.onPressed: event => sheet.keyPressed(event)
        implicitWidth: sheet.contentChildren.length > 0 ? sheet.contentChildren[0].implicitWidth : 0
        implicitHeight: sheet.contentChildren.length > 0 ? sheet.contentChildren[0].implicitHeight : 0
    }

    onOpened: scope.forceActiveFocus()
}
