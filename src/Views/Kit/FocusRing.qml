import QtQuick
import QtQuick.Templates as T
import Vantorel

// The ring around the control that has the keyboard focus, drawn only when
// the focus came from the keyboard (Tab, Backtab or a shortcut), as the
// desktop draws its own: a click never leaves one behind. It lies just
// outside the control's shape; give it the shape's corner radius.
Rectangle {
    id: ring

    // The control whose focus the ring shows.
    required property T.Control owner
    property real cornerRadius: 8
    // How far the ring stands off the control's edge.
    property real gap: 2

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -(gap + border.width)
    radius: cornerRadius + gap + border.width
    color: "transparent"
    border.width: 2
    border.color: AppColors.controlAccent
    visible: ring.owner.visualFocus
    z: 100
    Accessible.ignored: true
}
