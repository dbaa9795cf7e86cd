import QtQuick
import QtQuick.Window
import Vantorel

// The guide panel's window: a transparent, frameless tool window that floats
// above other windows and never takes the focus, holding the numbered steps
// and Cancel on a raised card (with room around it for its shadow).
Window {
    id: guideWindow

    // The SettingsGuideWindowPanel that owns this window.
    required property SettingsGuideWindowPanel panel

    objectName: "settingsGuidePanel"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    width: 316
    height: Math.max(60, guide.implicitHeight + 16)

    SettingsGuideView {
        id: guide
        x: 8
        y: 8
        width: 300
        title: guideWindow.panel.title
        steps: guideWindow.panel.steps
        onCancel: guideWindow.panel.cancel()
    }
}
