import QtQuick
import Vantorel

// A broom sweeping three glints along a floor line while junk is moved to
// the Trash. Drawn on a 64 by 34 canvas scaled to fit; its pose is a function
// of the clock, still at a 22 degree tilt while motion is reduced.
Item {
    id: activity

    property var pose: Motion.sweepingPose(Date.now() / 1000)
    readonly property real canvasScale: Motion.sweepingScale(width, height)

    implicitWidth: 64
    implicitHeight: 34
    enabled: false
    Accessible.ignored: true

    FrameAnimation {
        running: activity.visible && !Motion.reduced && activity.Window.visibility !== Window.Minimized
        onTriggered: activity.pose = Motion.sweepingPose(Date.now() / 1000)
    }
    Connections {
        target: Motion
        function onReducedChanged() { activity.pose = Motion.sweepingPose(Date.now() / 1000) }
    }

    Item {
        id: canvas
        objectName: "canvas"
        width: 64
        height: 34
        anchors.centerIn: parent
        scale: activity.canvasScale

        Rectangle {
            objectName: "floor"
            width: 56
            height: 3
            radius: 1.5
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 13
            gradient: ActivityGradient {}
        }
        Row {
            objectName: "glints"
            spacing: 7
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: activity.pose.glintX
            anchors.verticalCenterOffset: 6
            opacity: activity.pose.glintOpacity
            Repeater {
                model: ["#22D3EE", "#A855F7", "#EC4899"]
                Symbol {
                    required property string modelData
                    systemImage: "sparkle"
                    size: 7.5
                    font.weight: Font.DemiBold
                    color: modelData
                }
            }
        }
        Column {
            id: broom
            objectName: "broom"
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: activity.pose.broomX
            anchors.verticalCenterOffset: -3
            transform: Rotation {
                origin.x: broom.width / 2
                origin.y: 0
                angle: activity.pose.broomAngle
            }
            Rectangle { width: 3; height: 17; radius: 1.5; color: "#F59E0B"; anchors.horizontalCenter: parent.horizontalCenter }
            Rectangle { width: 18; height: 8; radius: 3; gradient: ActivityGradient {} }
        }
    }
}
