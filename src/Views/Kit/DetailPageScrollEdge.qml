import QtQuick
import Vantorel

// A bar pinned to the top of a scrolling page that reserves its header's
// height and fades in a frosted band behind the header once the page
// scrolls: half strength after 6 points, full (0.55) after 12. Put it over
// the page's Flickable and give it that flickable.
Item {
    id: edge

    property Flickable flickable
    property string title
    property bool includesSubtitle: false
    // How far the band has faded in, 0...1; `shownProgress` eases after it.
    property real surfaceProgress: 0
    property real shownProgress: surfaceProgress

    readonly property real bandOpacity: PageChrome.scrollEdgeOpacity(shownProgress)

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    height: PageChrome.headerReserve(includesSubtitle)
    enabled: false  // takes no clicks: the page below stays usable

    Behavior on shownProgress {
        enabled: !Motion.reduced
        NumberAnimation { duration: 180; easing.type: Easing.OutQuad }
    }

    Connections {
        target: edge.flickable
        function onContentYChanged() { edge.follow() }
    }
    function follow() {
        if (!flickable) return
        surfaceProgress = PageChrome.nextScrollEdgeProgress(surfaceProgress, flickable.contentY - flickable.originY)
    }

    Rectangle {
        objectName: "band"
        anchors.fill: parent
        color: AppColors.surfaceBase
        opacity: edge.bandOpacity
    }
}
