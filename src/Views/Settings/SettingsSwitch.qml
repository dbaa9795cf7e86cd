import QtQuick
import QtQuick.Templates as T
import Vantorel

// The settings' on-off switch: a capsule track in the accent colour when on,
// with a round knob that slides across.
T.Switch {
    id: control

    implicitWidth: 38
    implicitHeight: 22
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    FocusRing {
        owner: control
        cornerRadius: control.height / 2
    }

    indicator: Rectangle {
        width: control.width
        height: control.height
        radius: height / 2
        color: control.checked ? AppColors.controlAccent : AppColors.textTertiary
        border.width: control.checked ? 0 : 1
        border.color: AppColors.borderSubtle

        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            Behavior on x {
                enabled: !Motion.reduced
                NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
            }
        }
    }
    contentItem: Item {}
}
