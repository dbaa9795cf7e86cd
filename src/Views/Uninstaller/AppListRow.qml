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

    signal toggled()
    signal groupToggled()

    readonly property bool isGroup: kind === "group"
    readonly property bool isHovered: hover.hovered && !isFromLastScan

    implicitHeight: 64
    radius: 14
    color: isHovered ? AppColors.surfaceCardHover : AppColors.surfaceCard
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

    HoverHandler { id: hover }
    TapHandler {
        enabled: row.isSelectable
        onTapped: row.toggled()
    }
    Basic.ToolTip.visible: hover.hovered
    Basic.ToolTip.delay: 800
    Basic.ToolTip.text: row.isFromLastScan ? Strings.localized("From the last scan. Brisklet is checking it again.")
                                           : row.name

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
