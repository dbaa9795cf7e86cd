import QtQuick
import Vantorel

// One echo of the bolt: an outline bolt that grows, turns and fades out once,
// 0.68 s after its delay.
Symbol {
    id: ring

    property real delay: 0
    property bool expanded: false

    systemImage: "bolt"
    size: 10
    scale: expanded ? 2.15 : 0.9
    opacity: expanded ? 0 : 0.62
    rotation: expanded ? 16 : -12

    Component.onCompleted: {
        expanded = false
        expansion.start()
    }

    SequentialAnimation {
        id: expansion
        PauseAnimation { duration: ring.delay * 1000 }
        PropertyAction { target: ring; property: "expanded"; value: true }
    }

    Behavior on scale { NumberAnimation { duration: 680; easing.type: Easing.OutQuad } }
    Behavior on opacity { NumberAnimation { duration: 680; easing.type: Easing.OutQuad } }
    Behavior on rotation { NumberAnimation { duration: 680; easing.type: Easing.OutQuad } }
}
