import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// One app, or one suite, as a tile of the grid: icon, name, size and the
// selection mark in its corner. A tile from the last scan is dimmed and
// takes no clicks; a suite's mark ticks or clears its live members.
Rectangle {
    id: tile

    property string rowID
    property string kind: "app"
    property string name
    property string bundlePath
    property string sizeText
    property bool isSizePending: false
    property bool isFromLastScan: false
    property bool isSelected: false
    property int groupState: 0
    property string detail
    property string countLine
    property string activity
    property bool isSelectable: true
    property string accessibleValue

    signal toggled()
    signal groupToggled()

    readonly property bool isGroup: kind === "group"
    readonly property bool isHovered: hover.hovered && !isFromLastScan

    implicitHeight: 148
    radius: 14
    color: isSelected || isHovered ? AppColors.surfaceRaised : AppColors.fillSecondary
    border.width: isSelected ? 2 : 1
    border.color: isSelected ? AppColors.actionPrimary : AppColors.borderSubtle
    opacity: isFromLastScan ? 0.55 : 1

    Accessible.role: Accessible.Button
    Accessible.name: tile.name + ", " + (tile.isSizePending ? Strings.localized("calculating size") : tile.sizeText)
                     + (tile.activity !== "" ? ", " + tile.activity : "")
    Accessible.description: tile.accessibleValue
    Accessible.selected: tile.isSelected

    HoverHandler { id: hover }
    TapHandler {
        enabled: tile.isSelectable
        onTapped: tile.toggled()
    }
    Basic.ToolTip.visible: hover.hovered
    Basic.ToolTip.delay: 800
    Basic.ToolTip.text: tile.isFromLastScan ? Strings.localized("From the last scan. Brisklet is checking it again.")
                                            // qmllint disable type
                                            : [tile.name, tile.activity].filter(t => t !== "").join(", ")
                                            // qmllint enable type

    Column {
        anchors.centerIn: parent
        width: parent.width - 24
        spacing: 6

        Item {
            width: parent.width
            height: 56
            InstalledAppIcon {
                anchors.centerIn: parent
                width: 56
                height: 56
                bundlePath: tile.bundlePath
            }
        }
        Text {
            width: parent.width
            text: tile.name
            font: AppStyle.rowTitle
            color: AppColors.textPrimary
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
        }
        Text {
            objectName: "appTile." + tile.name + ".size"
            width: parent.width
            text: tile.sizeText
            font: AppStyle.numbers(AppStyle.metadata)
            color: tile.isFromLastScan ? AppColors.textTertiary : AppColors.textSecondary
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            visible: tile.activity !== "" || tile.isGroup
            text: tile.isGroup ? tile.countLine : tile.activity
            font: AppStyle.metadata
            color: AppColors.textSecondary
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
        }
    }

    // The selection mark: a filled check when chosen, a dash for a suite
    // chosen in part, an empty ring otherwise.
    Rectangle {
        objectName: "appTile." + tile.name + ".indicator"
        x: 12
        y: 12
        width: 20
        height: 20
        radius: 10
        visible: tile.isSelectable
        color: tile.isSelected || tile.groupState === 1 ? AppColors.actionPrimary : AppColors.fillSecondary
        border.width: tile.isSelected || tile.groupState === 1 ? 0 : 1
        border.color: AppColors.borderStrong
        Accessible.role: tile.isGroup ? Accessible.Button : Accessible.NoRole
        Accessible.name: tile.isGroup ? Strings.localizedWith(tile.groupState === 2 ? "Clear every app in %@"
                                                                                     : "Select every app in %@",
                                                              tile.name)
                                      : ""
        Symbol {
            anchors.centerIn: parent
            visible: tile.isSelected || tile.groupState === 1
            systemImage: tile.groupState === 1 ? "minus" : "checkmark"
            size: 11
            color: "white"
        }
        TapHandler {
            enabled: tile.isGroup && tile.isSelectable
            onTapped: tile.groupToggled()
        }
    }
}
