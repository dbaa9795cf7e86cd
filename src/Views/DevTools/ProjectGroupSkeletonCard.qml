import QtQuick
import QtQuick.Layouts
import Vantorel

// A card with the shape of a project card that stands for projects still
// being looked for. Never read by accessibility tools.
Rectangle {
    id: skeleton

    property real titleWidth: 140

    implicitHeight: Math.max(44, line.implicitHeight + 16)
    radius: 14
    color: AppColors.fillSecondary
    Accessible.ignored: true

    readonly property color faint: Qt.rgba(AppColors.textSecondary.r, AppColors.textSecondary.g,
                                           AppColors.textSecondary.b, 0.15)

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.margins: 8
        spacing: 12

        Item {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 14
            Rectangle {
                anchors.centerIn: parent
                width: 14
                height: 14
                radius: 4
                color: "transparent"
                border.width: 1
                border.color: skeleton.faint
            }
        }
        Rectangle {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            radius: 4
            color: skeleton.faint
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Item {
                Layout.fillWidth: true
                implicitHeight: titleLine.implicitHeight
                Text { id: titleLine; text: " "; font: AppStyle.rowTitle; opacity: 0 }
                SkeletonBar {
                    objectName: "skeletonTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: skeleton.titleWidth
                    height: 10
                }
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: summaryLine.implicitHeight
                Text { id: summaryLine; text: " "; font: AppStyle.metadata; opacity: 0 }
                SkeletonBar {
                    objectName: "skeletonSummary"
                    anchors.verticalCenter: parent.verticalCenter
                    width: skeleton.titleWidth * 0.6
                    height: 8
                }
            }
        }
        SkeletonBar { Layout.preferredWidth: 52; Layout.preferredHeight: 10 }
        SkeletonBar { Layout.preferredWidth: 12; Layout.preferredHeight: 12; Layout.rightMargin: 8 }
    }
    Shimmer { anchors.fill: parent }
}
