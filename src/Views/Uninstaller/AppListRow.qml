import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// One app, one suite or one member of an open suite as a card of the list:
// box, icon, name with its location, size and, under the recency order,
// when it was opened. A row from the last scan is dimmed and inert; a
// suite's row opens and closes it, its box ticks or clears its members.
Rectangle {
    id: row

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
    property string activity
    property bool isExpanded: false
    property bool isSelectable: true
    property string accessibleValue
    property bool isFromHomebrew: false
    // A suite's spoken name: its name and its count of apps.
    property string groupSpokenName
    // A suite's fan of member icons.
    property var fan: []
    // A function giving the context menu's entries (see ScanRowContextMenu):
    // the app's bundle, or the suite's folder.
    property var menuEntries: null

    signal toggled()
    signal groupToggled()
    signal menuEntryChosen(string path)

    readonly property bool isGroup: kind === "group"
    readonly property bool isHovered: hover.hovered && !isFromLastScan
    readonly property bool isContextMenuActive: contextMenu.visible
    // A suite's row stands for its folder, whose path its id carries.
    readonly property string folderPath: isGroup && rowID.startsWith("group:") ? rowID.substring(6) : ""
    // What a click does to a suite, said to a screen reader.
    readonly property string expandHint: Strings.localized(isExpanded ? "Collapse group" : "Expand group")
    // Read aloud: a suite by its name and count; an app by its name, its
    // size (or that it is still measured), its activity and how it came.
    readonly property string accessibleName: isGroup
        ? groupSpokenName
        : name + ", " + (isSizePending ? Strings.localized("calculating size") : sizeText)
          + (activity !== "" ? ", " + activity : "")
          + (isFromHomebrew ? ", " + Strings.localized("Installed by Homebrew") : "")
    // A suite with no live member still opens to show them.
    readonly property bool takesClicks: isGroup || isSelectable

    function openMenu(x: real, y: real) {
        if (typeof menuEntries !== "function")
            return
        const entries = menuEntries
        contextMenu.openWith(entries(), row, x, y)
    }

    implicitHeight: 64
    radius: 14
    // A ticked app stays lit, and the menu keeps the row lit while it is open.
    color: (isSelected && !isGroup) || isHovered || isContextMenuActive ? AppColors.surfaceCardHover
                                                                          : AppColors.surfaceCard
    Behavior on color {
        enabled: !Motion.reduced
        ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
    }
    border.width: 1
    border.color: isGroup && isExpanded ? AppColors.borderStrong : AppColors.borderSubtle
    opacity: isFromLastScan ? 0.55 : 1
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: row.accessibleName
    Accessible.description: row.isGroup ? row.expandHint : row.accessibleValue
    Accessible.selected: row.isSelected
    Accessible.onPressAction: if (row.takesClicks) row.toggled()
    Keys.onSpacePressed: if (row.takesClicks) row.toggled()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            row.openMenu(row.width / 2, row.height / 2)
            event.accepted = true
        }
    }

    HoverHandler { id: hover }
    TapHandler {
        enabled: row.takesClicks
        acceptedModifiers: Qt.NoModifier
        onTapped: row.toggled()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => row.openMenu(eventPoint.position.x, eventPoint.position.y)
    }
    TapHandler {
        acceptedModifiers: Qt.ControlModifier
        onTapped: eventPoint => row.openMenu(eventPoint.position.x, eventPoint.position.y)
    }
    ScanRowContextMenu {
        id: contextMenu
        onEntryChosen: path => row.menuEntryChosen(path)
    }
    Basic.ToolTip.visible: hover.hovered && !row.isContextMenuActive
    Basic.ToolTip.delay: 800
    Basic.ToolTip.text: row.isFromLastScan && !row.isGroup
                        ? Strings.localized("From the last scan. Brisklet is checking it again.")
                        : row.isGroup ? row.folderPath : row.name

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: row.kind === "member" ? 40 : 16
        anchors.rightMargin: 16
        spacing: 12

        ResultCheckBox {
            objectName: "appRow." + row.name + ".check"
            visible: row.isGroup ? row.isSelectable : !row.isFromLastScan
            enabled: row.isSelectable
            greysWhenDisabled: false
            tristate: row.isGroup
            checkState: row.isGroup ? (row.groupState === 2 ? Qt.Checked : row.groupState === 1 ? Qt.PartiallyChecked
                                                                                                 : Qt.Unchecked)
                                    : (row.isSelected ? Qt.Checked : Qt.Unchecked)
            Accessible.name: row.isGroup ? Strings.localizedWith("Select every app in %@", row.name) : ""
            Accessible.ignored: !row.isGroup
            onClicked: row.isGroup ? row.groupToggled() : row.toggled()
        }
        LastScanRowMarker {
            objectName: "appRow." + row.name + ".lastScanMarker"
            visible: row.isGroup ? !row.isSelectable : row.isFromLastScan
        }
        InstalledAppIcon {
            visible: !row.isGroup
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            bundlePath: row.isGroup ? "" : row.bundlePath
        }
        Item {
            visible: row.isGroup
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            AppGroupFan {
                objectName: "appRow." + row.name + ".fan"
                anchors.centerIn: parent
                iconSide: 26
                icons: row.fan
                isSpread: row.isHovered
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                text: row.name
                font: AppStyle.rowTitle
                color: AppColors.textPrimary
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            Text {
                text: row.detail
                font: AppStyle.metadata
                color: AppColors.textSecondary
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
        }
        Text {
            visible: row.activity !== ""
            text: row.activity
            font: AppStyle.metadata
            color: AppColors.textSecondary
        }
        Text {
            objectName: "appRow." + row.name + ".size"
            text: row.sizeText
            font: AppStyle.numbers(AppStyle.metadataEmphasis)
            color: row.isFromLastScan ? AppColors.textTertiary : AppColors.textSecondary
        }
        // The suite's named action: the same text as its hint, doing what a
        // click does.
        Symbol {
            visible: row.isGroup
            systemImage: row.isExpanded ? "chevron.down" : "chevron.right"
            size: 12
            color: AppColors.textSecondary
            Accessible.role: Accessible.Button
            Accessible.name: row.expandHint
            Accessible.ignored: !row.isGroup
            Accessible.onPressAction: row.toggled()
        }
    }
}
