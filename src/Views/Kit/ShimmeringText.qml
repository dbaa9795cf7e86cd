import QtQuick
import Vantorel

// A text with a highlight that runs through it while its work is in
// progress: a band half as wide as the text, in textPrimary, crossing it
// every 1.6 s. Without `isActive`, or with motion reduced, it is exactly the
// plain text.
Text {
    id: shimmering

    property bool isActive: false
    property real clock: Date.now() / 1000
    readonly property bool highlights: isActive && !Motion.reduced
    readonly property real bandWidth: width / 2
    readonly property real bandX: Motion.textShimmerBandOffset(clock, bandWidth, width)

    FrameAnimation {
        running: shimmering.highlights && shimmering.visible && shimmering.Window.visibility !== Window.Minimized
        onTriggered: shimmering.clock = Date.now() / 1000
    }

    // A window onto a brighter copy of the text, moving along it.
    Item {
        objectName: "highlight"
        x: shimmering.bandX
        width: shimmering.bandWidth
        height: shimmering.height
        clip: true
        visible: opacity > 0
        opacity: shimmering.highlights ? 1 : 0
        enabled: false
        Accessible.ignored: true
        Behavior on opacity {
            enabled: !Motion.reduced
            NumberAnimation { duration: 200 }
        }

        Text {
            x: -shimmering.bandX
            width: shimmering.width
            height: shimmering.height
            text: shimmering.text
            font: shimmering.font
            color: AppColors.textPrimary
            horizontalAlignment: shimmering.horizontalAlignment
            verticalAlignment: shimmering.verticalAlignment
        }
    }
}
