import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// One app, or one suite, as a tile of the grid. An app shows its icon,
// name, size and selection mark; a click ticks it. A suite shows the fan
// of its members, its count of apps and their size; a click opens its tray
// under the grid's line, and its own indicator in the corner ticks or
// clears its live members without opening anything. A tile from the last
// scan is dimmed and takes no clicks.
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
    property bool isExpanded: false
    property bool isSelectable: true
    property string accessibleValue
    property var fan: []
    // "On Backup" for an app on a drive.
    property string driveLabel
    // A function giving the context menu's entries (see ScanRowContextMenu).
    property var menuEntries: null

    signal toggled()
    signal groupToggled()
    signal menuEntryChosen(string path)
    // An arrow key pressed on the focused tile: the grid moves the focus.
    signal navigated(int key)

    readonly property bool isGroup: kind === "group"
    // What the tile and its parts are found by: an app's tile, or a suite's.
    readonly property string findName: (isGroup ? "appGroupTile." : "appTile.") + name
    readonly property bool isHovered: hover.hovered && (isGroup || !isFromLastScan)
    readonly property bool isContextMenuActive: contextMenu.visible
    // The tooltip: the name, the drive and the activity, those present.
    readonly property string help: {
        let text = tile.name
        if (tile.driveLabel !== "")
            text += ", " + tile.driveLabel
        if (!tile.isGroup && tile.activity !== "")
            text += ", " + tile.activity
        return text
    }

    function openMenu(x: real, y: real) {
        if (typeof menuEntries !== "function")
            return
        const entries = menuEntries
        contextMenu.openWith(entries(), tile, x, y)
    }

    implicitHeight: 148
    radius: 14
    color: isSelected || isHovered || isContextMenuActive || (isGroup && isExpanded) ? AppColors.surfaceRaised
                                                                                     : AppColors.fillSecondary
    border.width: isSelected ? 2 : 1
    border.color: isSelected ? AppColors.actionPrimary
                             : isGroup && isExpanded ? AppColors.borderStrong : AppColors.borderSubtle
    opacity: isFromLastScan && !isGroup ? 0.55 : 1

    // Read aloud: an app by its name, its size (or that it is still
    // measured), its drive and its activity.
    readonly property string accessibleName: tile.isGroup
        ? tile.name + ", " + tile.sizeText
        : tile.name + ", " + (tile.isSizePending ? Strings.localized("calculating size") : tile.sizeText)
          + (tile.driveLabel !== "" ? ", " + tile.driveLabel : "")
          + (tile.activity !== "" ? ", " + tile.activity : "")

    Accessible.role: Accessible.Button
    Accessible.name: tile.accessibleName
    Accessible.description: tile.isGroup ? Strings.localized(tile.isExpanded ? "Collapse group" : "Expand group")
                                         : tile.accessibleValue
    Accessible.selected: tile.isSelected

    // The keyboard reaches every tile: Space or Return ticks an app or
    // opens a suite, as a click does; the arrows move across the grid.
    activeFocusOnTab: visible
    Keys.onPressed: event => {
        switch (event.key) {
        case Qt.Key_Space:
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (tile.isGroup || tile.isSelectable) tile.toggled()
            event.accepted = true
            break
        case Qt.Key_Left:
        case Qt.Key_Right:
        case Qt.Key_Up:
        case Qt.Key_Down:
            tile.navigated(event.key)
            event.accepted = true
            break
        case Qt.Key_Menu:
            tile.openMenu(tile.width / 2, tile.height / 2)
            event.accepted = true
            break
        case Qt.Key_F10:
            if (event.modifiers & Qt.ShiftModifier) {
                tile.openMenu(tile.width / 2, tile.height / 2)
                event.accepted = true
            }
            break
        }
    }

    HoverHandler { id: hover }
    TapHandler {
        enabled: tile.isGroup || tile.isSelectable
        acceptedModifiers: Qt.NoModifier
        onTapped: tile.toggled()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => tile.openMenu(eventPoint.position.x, eventPoint.position.y)
    }
    TapHandler {
        acceptedModifiers: Qt.ControlModifier
        onTapped: eventPoint => tile.openMenu(eventPoint.position.x, eventPoint.position.y)
    }
    ScanRowContextMenu {
        id: contextMenu
        onEntryChosen: path => tile.menuEntryChosen(path)
    }
    Basic.ToolTip.visible: hover.hovered && !indicatorHover.hovered && !tile.isContextMenuActive
    Basic.ToolTip.delay: 800
    Basic.ToolTip.text: tile.isFromLastScan && !tile.isGroup
                        ? Strings.localized("From the last scan. Brisklet is checking it again.") : tile.help

    Column {
        anchors.centerIn: parent
        width: parent.width - 24
        spacing: tile.isGroup ? 8 : 6

        Item {
            width: parent.width
            height: 56
            InstalledAppIcon {
                visible: !tile.isGroup
                anchors.centerIn: parent
                width: 56
                height: 56
                bundlePath: tile.isGroup ? "" : tile.bundlePath
            }
            AppGroupFan {
                objectName: tile.findName + ".fan"
                visible: tile.isGroup
                anchors.centerIn: parent
                iconSide: 46
                icons: tile.fan
                isSpread: tile.isHovered
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            Text {
                width: Math.min(implicitWidth, tile.width - 24 - (tile.isGroup ? 16 : 0))
                text: tile.name
                font: AppStyle.rowTitle
                color: AppColors.textPrimary
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideMiddle
            }
            Symbol {
                visible: tile.isGroup
                anchors.verticalCenter: parent.verticalCenter
                systemImage: "chevron.down"
                size: 9
                rotation: tile.isExpanded ? 180 : 0
                color: AppColors.textTertiary
                Accessible.ignored: true
            }
        }
        Text {
            objectName: tile.findName + ".size"
            width: parent.width
            text: tile.sizeText
            font: AppStyle.numbers(AppStyle.metadata)
            color: tile.isFromLastScan ? AppColors.textTertiary : AppColors.textSecondary
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
        }
        Text {
            width: parent.width
            visible: tile.activity !== ""
            text: tile.activity
            font: AppStyle.metadata
            color: AppColors.textSecondary
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
        }
    }

    // An app on a drive carries the drive's badge.
    Rectangle {
        visible: tile.driveLabel !== ""
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        width: driveText.implicitWidth + 12
        height: driveText.implicitHeight + 4
        radius: height / 2
        color: AppColors.fillSecondary
        border.width: 1
        border.color: AppColors.borderSubtle
        Text {
            id: driveText
            anchors.centerIn: parent
            text: tile.driveLabel
            font: AppStyle.micro
            color: AppColors.textSecondary
        }
    }

    Rectangle {
        objectName: tile.findName + ".focusRing"
        anchors.fill: parent
        radius: tile.radius
        color: "transparent"
        visible: tile.activeFocus
        border.width: 2
        border.color: AppColors.controlAccent
    }

    // An app's selection mark: a filled check when chosen, an empty ring
    // otherwise. It only shows; the whole tile takes the click.
    Rectangle {
        objectName: tile.findName + ".check"
        visible: !tile.isGroup && tile.isSelectable
        x: 12
        y: 12
        width: 20
        height: 20
        radius: 10
        color: tile.isSelected ? AppColors.actionPrimary : AppColors.fillSecondary
        border.width: tile.isSelected ? 0 : 1
        border.color: AppColors.borderStrong
        Accessible.ignored: true
        Symbol {
            anchors.centerIn: parent
            visible: tile.isSelected
            systemImage: "checkmark"
            size: 11
            color: "white"
        }
    }

    // A tile from the last scan shows, where its mark would be, that it is
    // being checked again.
    Rectangle {
        objectName: tile.findName + ".lastScanClock"
        visible: !tile.isGroup && tile.isFromLastScan
        x: 12
        y: 12
        width: 20
        height: 20
        radius: 10
        color: AppColors.fillSecondary
        Accessible.ignored: true
        Symbol {
            anchors.centerIn: parent
            systemImage: "clock.arrow.circlepath"
            size: 16
            font.weight: Font.Medium
            color: AppColors.textTertiary
        }
    }

    // A suite's own button in its corner: ticks every live member, or
    // clears them all once all are ticked. It takes its click for itself,
    // so the tray stays as it is.
    MouseArea {
        id: indicator
        objectName: tile.findName + ".indicator"
        visible: tile.isGroup && tile.isSelectable
        x: 0
        y: 0
        width: 20 + 24
        height: 20 + 24
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        activeFocusOnTab: visible
        onClicked: tile.groupToggled()
        Keys.onSpacePressed: tile.groupToggled()
        Accessible.role: Accessible.Button
        Accessible.name: Strings.localizedWith(tile.groupState === 2 ? "Clear every app in %@" : "Select every app in %@",
                                               tile.name)
        Accessible.onPressAction: tile.groupToggled()
        HoverHandler { id: indicatorHover }
        Basic.ToolTip.visible: indicatorHover.hovered || indicator.activeFocus
        Basic.ToolTip.delay: 800
        Basic.ToolTip.text: indicator.Accessible.name

        Rectangle {
            x: 12 + 1
            y: 12 + 1
            width: 18
            height: 18
            radius: 9
            color: AppColors.fillSecondary
        }
        Rectangle {
            x: 12 - 2
            y: 12 - 2
            width: 24
            height: 24
            radius: 12
            color: "transparent"
            visible: indicator.activeFocus
            border.width: 2
            border.color: AppColors.controlAccent
        }
        Symbol {
            x: 12
            y: 12
            width: 20
            height: 20
            systemImage: tile.groupState === 2 ? "checkmark.circle.fill"
                         : tile.groupState === 1 ? "minus.circle.fill" : "circle"
            size: 20
            color: tile.groupState !== 0 ? AppColors.actionPrimary
                   : indicatorHover.hovered || tile.isHovered ? AppColors.textSecondary : AppColors.textTertiary
        }
    }
}
