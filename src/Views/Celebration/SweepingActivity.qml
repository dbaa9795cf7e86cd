pragma ComponentBehavior: Bound

import QtQuick
import Vantorel

// Five short bars that light up one after another while a cleanup runs;
// still with reduced motion.
Item {
    id: activity

    property color color: AppColors.textSecondary
    property int phase: 0

    implicitWidth: 76
    implicitHeight: 36
    Accessible.ignored: true

    Timer {
        interval: 140
        repeat: true
        running: !Motion.reduced && activity.visible
        onTriggered: activity.phase = (activity.phase + 1) % 5
    }

    Row {
        anchors.centerIn: parent
        spacing: 6

        Repeater {
            model: 5
            delegate: Rectangle {
                id: bar

                required property int index

                width: 8
                height: 18
                radius: 4
                anchors.verticalCenter: parent.verticalCenter
                color: activity.color
                opacity: Motion.reduced ? 0.5 : (bar.index === activity.phase ? 0.9 : 0.25)

                Behavior on opacity {
                    enabled: !Motion.reduced
                    NumberAnimation { duration: 140 }
                }
            }
        }
    }
}
