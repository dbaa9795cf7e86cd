pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// What the Leftovers and Command-Line Tools sections show while their scan
// is pending and nothing is listed yet: eight placeholder rows, read as one
// element.
Basic.ScrollView {
    id: skeleton

    objectName: "leftoversSkeleton"
    clip: true
    contentWidth: availableWidth
    background: Rectangle { color: AppColors.fileCleanupSurface }
    Accessible.role: Accessible.StaticText
    Accessible.name: Strings.localized("Finding leftovers from deleted apps")

    Column {
        width: skeleton.availableWidth
        leftPadding: 24
        rightPadding: 24
        topPadding: 2
        bottomPadding: 24
        spacing: 6
        Repeater {
            model: 8
            delegate: Rectangle {
                objectName: "leftoversSkeleton.row"
                width: skeleton.availableWidth - 48
                height: 60
                radius: 14
                color: AppColors.surfaceCard
                border.width: 1
                border.color: AppColors.borderSubtle
                Accessible.ignored: true
                Row {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    SkeletonBar {
                        width: 32
                        height: 32
                        cornerRadius: 8
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Column {
                        spacing: 6
                        anchors.verticalCenter: parent.verticalCenter
                        SkeletonBar { width: 180 }
                        SkeletonBar { width: 120; height: 10 }
                    }
                }
                SkeletonBar {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 56
                }
            }
        }
    }
}
