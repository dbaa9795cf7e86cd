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

    function openMenu(x: real, y: real) {
        if (typeof menuEntries !== "function")
            return
        const entries = menuEntries
        contextMenu.openWith(entries(), row, x, y)
    }

    implicitHeight: 64
    radius: 14
    // The menu keeps the row lit while it is open.
    color: isHovered || isContextMenuActive ? AppColors.surfaceCardHover : AppColors.surfaceCard
    Behavior on color {
        enabled: !Motion.reduced
        ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
    }
    border.width: 1
    border.color: AppColors.borderSubtle
    opacity: isFromLastScan ? 0.55 : 1
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: row.name + ", " + (row.isSizePending ? Strings.localized("calculating size") : row.sizeText)
                     + (row.activity !== "" ? ", " + row.activity : "")
    Accessible.description: row.accessibleValue
    Accessible.selected: row.isSelected
    Keys.onSpacePressed: if (row.isSelectable) row.toggled()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            row.openMenu(row.width / 2, row.height / 2)
            event.accepted = true
        }
    }

    HoverHandler { id: hover }
    TapHandler {
        enabled: row.isSelectable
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
            visible: !row.isFromLastScan || row.isGroup
            enabled: row.isSelectable
            greysWhenDisabled: false
            tristate: row.isGroup
            checkState: row.isGroup ? (row.groupState === 2 ? Qt.Checked : row.groupState === 1 ? Qt.PartiallyChecked
                                                                                                 : Qt.Unchecked)
                                    : (row.isSelected ? Qt.Checked : Qt.Unchecked)
            onClicked: row.isGroup ? row.groupToggled() : row.toggled()
        }
        LastScanRowMarker {
            visible: row.isFromLastScan && !row.isGroup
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
        Symbol {
            visible: row.isGroup
            systemImage: row.isExpanded ? "chevron.down" : "chevron.right"
            size: 12
            color: AppColors.textSecondary
        }
    }
}
