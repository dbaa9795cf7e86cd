import QtQuick
import Vantorel

// "STORAGE OVERVIEW": the used, total and free figures over the bar of all
// seven segments. It fades up into place the first time it shows.
Item {
    id: summary

    required property OverviewViewModel viewModel
    property bool heroVisible: Motion.reduced

    objectName: "overview.storageHero"
    implicitHeight: column.implicitHeight + 44
    opacity: heroVisible ? 1 : 0
    transform: Translate { y: summary.heroVisible ? 0 : 8 }
    Behavior on opacity { enabled: !Motion.reduced; NumberAnimation { duration: 280; easing.type: Easing.OutQuad } }
    WindowArrival { onArrived: summary.heroVisible = true }

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: AppColors.surfaceCard
        border.color: AppColors.borderSubtle
        border.width: 1
        Rectangle {
            anchors.fill: parent
            radius: 20
            opacity: 0.12
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: AppColors.actionPrimary }
            }
        }
    }

    Column {
        id: column
        x: 22
        y: 22
        width: parent.width - 44
        spacing: 14

        Row {
            spacing: 6
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                systemImage: "internaldrive"
                size: 11
                color: AppColors.actionPrimary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Strings.localized("STORAGE OVERVIEW")
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 1.6
                color: AppColors.actionPrimary
                Accessible.role: Accessible.Heading
            }
        }
        Text {
            objectName: "overview.summary.waiting"
            visible: !summary.viewModel.hasDiskFigures
            text: summary.viewModel.usedOfTotal
            color: AppColors.textSecondary
        }
        Item {
            width: parent.width
            height: used.height
            visible: summary.viewModel.hasDiskFigures
            Accessible.role: Accessible.StaticText
            // qmllint disable type
            Accessible.name: [summary.viewModel.usedText, summary.viewModel.ofTotalText, summary.viewModel.freeText].join(", ")
            // qmllint enable type
            RollingText {
                id: used
                objectName: "overview.summary.used"
                value: summary.viewModel.usedText
                font.pixelSize: 32
                font.weight: Font.DemiBold
                color: AppColors.textPrimary
            }
            RollingText {
                objectName: "overview.summary.ofTotal"
                anchors.left: used.right
                anchors.leftMargin: 8
                anchors.baseline: used.baseline
                value: summary.viewModel.ofTotalText
                font: AppStyle.rowTitle
                color: AppColors.textSecondary
            }
            RollingText {
                objectName: "overview.summary.free"
                anchors.right: parent.right
                anchors.baseline: used.baseline
                value: summary.viewModel.freeText
                font: AppStyle.rowTitle
                color: AppColors.textSecondary
            }
        }
        OverviewDiskBar {
            objectName: "overview.summary.bar"
            width: parent.width
            height: 14
            visible: summary.viewModel.hasDiskFigures
            viewModel: summary.viewModel
        }
    }
}
