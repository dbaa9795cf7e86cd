import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// One category of the overview: its tile and name, the status line of its
// scan phase, what its figure leaves out, and at the trailing edge the lock, the "Scan" or "Change
// filter" button, or its share and size. The whole row opens the category.
Item {
    id: row

    required property int index
    required property string category
    required property string name
    required property string symbol
    required property string tileColor
    required property string status
    required property bool isShimmering
    required property bool showsReviewBadge
    required property string trailing
    required property string shareText
    required property string sizeText
    required property bool isSizeSecondary
    required property string help
    // What the figure leaves out that the category's own page counts.
    required property string note
    required property string accessibleName
    property bool emphasized: false

    signal open()
    signal scan()
    signal changeFilter()

    objectName: "overviewRow." + category
    implicitHeight: Math.max(tile.height, texts.implicitHeight) + 24

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: row.open()

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: row.open()
    }
    Basic.ToolTip.visible: hover.hovered && row.help !== ""
    Basic.ToolTip.text: row.help
    Basic.ToolTip.delay: 600

    Rectangle {
        objectName: row.objectName + ".background"
        anchors.fill: parent
        radius: 10
        color: AppColors.fillSecondary
        opacity: hover.hovered || row.emphasized ? 0.5 : 0
    }

    OverviewIconTile {
        id: tile
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        symbol: row.symbol
        // qmllint disable type
        color: AppColors.chart[row.tileColor] || AppColors.textTertiary
        // qmllint enable type
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: trailingArea.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            spacing: 6
            Text {
                objectName: row.objectName + ".name"
                anchors.verticalCenter: parent.verticalCenter
                text: row.name
                font: AppStyle.headline
                color: AppColors.textPrimary
            }
            AppBadge {
                objectName: row.objectName + ".badge"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.showsReviewBadge
                text: "Review first"
                tone: "warning"
            }
        }
        ShimmeringText {
            objectName: row.objectName + ".status"
            width: parent.width
            text: row.status
            isActive: row.isShimmering
            font: AppStyle.callout
            color: AppColors.textSecondary
            elide: Text.ElideRight
        }
        Text {
            objectName: row.objectName + ".note"
            width: parent.width
            visible: row.note !== ""
            text: row.note
            font: AppStyle.metadata
            color: AppColors.textTertiary
            wrapMode: Text.WordWrap
        }
    }

    Item {
        id: trailingArea
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: figure.visible ? figure.width
             : lock.visible ? lock.width + 2
             : scanButton.visible ? scanButton.width
             : filterButton.visible ? filterButton.width : 0
        height: Math.max(figure.height, scanButton.height)

        Symbol {
            id: lock
            objectName: row.objectName + ".lock"
            anchors.right: parent.right
            anchors.rightMargin: 2
            anchors.verticalCenter: parent.verticalCenter
            visible: row.trailing === "lock"
            systemImage: "lock"
            size: 12
            color: AppColors.textTertiary
        }
        AppButton {
            id: scanButton
            objectName: row.objectName + ".scan"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: row.trailing === "scan"
            text: Strings.localized("Scan")
            onClicked: row.scan()
        }
        AppButton {
            id: filterButton
            objectName: row.objectName + ".changeFilter"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: row.trailing === "changeFilter"
            text: Strings.localized("Change filter")
            onClicked: row.changeFilter()
        }
        Row {
            id: figure
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: row.trailing === "figure"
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
                color: row.isSizeSecondary ? AppColors.textSecondary : AppColors.textPrimary
            }
        }
    }
}
