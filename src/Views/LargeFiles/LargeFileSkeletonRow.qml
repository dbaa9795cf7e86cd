import QtQuick
import QtQuick.Layouts
import Vantorel

// A grey placeholder for a large-file row, with the row's proportions: the
// check box, the thumbnail, two title bars and the size. It has no
// actions; its user hides it from accessibility.
Rectangle {
    id: skeleton

    property real titleWidth: 160

    readonly property color faint: Qt.rgba(AppColors.textSecondary.r, AppColors.textSecondary.g,
                                            AppColors.textSecondary.b, 0.15)

    implicitHeight: LargeFileRowMetrics.contentHeight
    radius: 10
    color: AppColors.surfaceCard
    border.width: 1
    border.color: AppColors.borderSubtle

    RowLayout {
        id: bars
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12
        Rectangle {
            implicitWidth: 14
            implicitHeight: 14
            radius: 4
            color: "transparent"
            border.width: 1
            border.color: skeleton.faint
        }
        Rectangle {
            implicitWidth: 28
            implicitHeight: 28
            radius: 6
            color: skeleton.faint
        }
        Column {
            spacing: 6
            SkeletonBar { implicitWidth: skeleton.titleWidth; implicitHeight: 10 }
            SkeletonBar { implicitWidth: skeleton.titleWidth * 0.6; implicitHeight: 8 }
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
        SkeletonBar { implicitWidth: 56; implicitHeight: 10 }
    }
    Shimmer { anchors.fill: bars }
}
