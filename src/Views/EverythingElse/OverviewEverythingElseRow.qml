import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The overview's door to the Everything-else page: the unclaimed space's
// share and size, and what its measurement is doing. A click opens the
// page and asks for the measurement when this launch holds none.
Item {
    id: row

    required property QtObject store
    required property QtObject diskStore
    property bool emphasized: false
    readonly property bool hovered: hover.hovered

    objectName: "overview.everythingElseRow"
    implicitHeight: Math.max(tile.height, texts.implicitHeight) + 24
    Accessible.role: Accessible.Button
    Accessible.name: rowModel.title + ", " + rowModel.detail + ", " + rowModel.shareText + ", " + rowModel.sizeText
    Accessible.description: Strings.localized("Opens what Everything else holds")
    Accessible.onPressAction: rowModel.open()

    // qmllint disable
    EverythingElseRowModel {
        id: rowModel
        store: row.store
        diskStore: row.diskStore
    }
    // qmllint enable

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    Basic.ToolTip.visible: hover.hovered
    Basic.ToolTip.text: Strings.localized("See what Everything else holds")
    Basic.ToolTip.delay: 800

    MouseArea {
        anchors.fill: parent
        onClicked: rowModel.open()
    }

    Rectangle {
        objectName: row.objectName + ".background"
        anchors.fill: parent
        radius: 10
        color: AppColors.fillSecondary
        opacity: row.emphasized || row.hovered ? 0.5 : 0
    }
    OverviewIconTile {
        id: tile
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        symbol: "ellipsis"
        // qmllint disable type
        color: AppColors.chart.everythingElse
        // qmllint enable type
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: figure.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: row.objectName + ".title"
            width: parent.width
            text: rowModel.title
            font: AppStyle.headline
            color: AppColors.textPrimary
            elide: Text.ElideRight
        }
        ShimmeringText {
            objectName: row.objectName + ".detail"
            width: parent.width
            text: rowModel.detail
            isActive: rowModel.shimmers
            font: AppStyle.callout
            color: AppColors.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Row {
        id: figure
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        RollingText {
            objectName: row.objectName + ".share"
            anchors.verticalCenter: parent.verticalCenter
            value: rowModel.shareText
            font: AppStyle.numbers(AppStyle.metadata)
            color: AppColors.textTertiary
        }
        RollingText {
            objectName: row.objectName + ".size"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(64, implicitWidth)
            horizontalAlignment: Text.AlignRight
            value: rowModel.sizeText
            font: AppStyle.numbers(AppStyle.sectionTitle)
            color: AppColors.textPrimary
        }
    }

    // The page the row opens, readied while the overview is idle.
    EverythingElsePrimer {
        objectName: row.objectName + ".primer"
    }
}
