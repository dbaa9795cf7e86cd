import QtQuick
import Vantorel

// One session's celebration over the whole window: it fades in when its
// controller arrives and out when it leaves, still showing the result it
// had while it fades. The overlay is given its controller once, so the
// controller leaving never reaches an overlay still on screen.
Item {
    id: layer

    property CelebrationController controller: null
    property int fadeMilliseconds: 350

    visible: opacity > 0
    opacity: controller ? 1 : 0

    onControllerChanged: {
        if (!controller)
            return
        loader.setSource("qrc:/Vantorel/Celebration/SafeCleanupCelebrationOverlay.qml", {
            "controller": controller,
            "objectName": layer.objectName + ".content",
            "doneObjectName": layer.objectName + ".done"
        })
    }
    onOpacityChanged: {
        if (opacity === 0 && !controller)
            loader.source = ""
    }

    Behavior on opacity {
        NumberAnimation { duration: layer.fadeMilliseconds; easing.type: Easing.InOutQuad }
    }

    Loader {
        id: loader
        anchors.fill: parent
    }
}
