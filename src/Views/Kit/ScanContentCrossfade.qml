import QtQuick
import Vantorel

// Skeleton first, then content: the loaded view under the loading view,
// crossfading over 0.3 s when `isLoading` changes (at once with motion
// reduced). The loading view takes clicks only while it shows. A view faded
// out is hidden: a skeleton's shimmer left running under a finished row
// would redraw the window for ever.
Item {
    id: crossfade

    property bool isLoading: true
    property Component loading
    property Component loaded

    implicitWidth: Math.max(loadedView.implicitWidth, loadingView.implicitWidth)
    implicitHeight: Math.max(loadedView.implicitHeight, loadingView.implicitHeight)

    Loader {
        id: loadedView
        objectName: "loaded"
        anchors.fill: parent
        sourceComponent: crossfade.loaded
        opacity: crossfade.isLoading ? 0 : 1
        visible: opacity > 0
        Behavior on opacity {
            enabled: !Motion.reduced
            NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
        }
    }
    Loader {
        id: loadingView
        objectName: "loading"
        anchors.fill: parent
        sourceComponent: crossfade.loading
        enabled: crossfade.isLoading
        opacity: crossfade.isLoading ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            enabled: !Motion.reduced
            NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
        }
    }
}
