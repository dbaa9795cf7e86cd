import QtQuick
import Vantorel

// A row of an overview card that only shows: its tile, a title over a
// detail line, and the share and size at the trailing edge. Emphasis
// changes the background and nothing else.
Item {
    id: row

    property string symbol
    // qmllint disable type
    property color tileColor: AppColors.chart.everythingElse
    // qmllint enable type
    property string title
    property string detail
    property string shareText
    property string sizeText
    property bool emphasized: false
    property bool hovered: hover.hovered

    implicitHeight: Math.max(tile.height, texts.implicitHeight) + 24
    Accessible.role: Accessible.StaticText
    // qmllint disable type
    Accessible.name: [title, detail, shareText, sizeText].filter(t => t !== "").join(", ")
    // qmllint enable type

    HoverHandler { id: hover }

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
        symbol: row.symbol
        color: row.tileColor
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
            text: row.title
            font: AppStyle.headline
            color: AppColors.textPrimary
            elide: Text.ElideRight
        }
        Text {
            objectName: row.objectName + ".detail"
            width: parent.width
            text: row.detail
            font: AppStyle.callout
            color: AppColors.textSecondary
            elide: Text.ElideRight
            visible: text !== ""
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
            value: row.shareText
            font: AppStyle.metadata
            color: AppColors.textTertiary
        }
        RollingText {
            objectName: row.objectName + ".size"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(64, implicitWidth)
            horizontalAlignment: Text.AlignRight
            value: row.sizeText
            font: AppStyle.sectionTitle
            color: AppColors.textPrimary
        }
    }
}
