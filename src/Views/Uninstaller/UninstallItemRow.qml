import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// One file offered for removal: box (or the last-scan marker), category
// symbol, name, where it lies, why it is kept, and its size. The owner
// decides what a tick changes; the row only reports it.
Rectangle {
    id: row

    property string title
    property string location
    property string symbol: "doc"
    property string sizeText
    property string keptNote
    property string evidenceNote
    property string help
    property bool isSelected: false
    property bool isToggleDisabled: false
    property bool togglesOnRowTap: false
    property bool isFromLastScan: false
    // The owner's entries for the right-click menu, a function returning
    // them as ScanRowContextMenu reads them; none gives no menu.
    property var menuEntries: null

    signal toggled()
    signal menuEntryChosen(string path)

    implicitHeight: texts.implicitHeight + 24
    radius: 14
    color: contextMenu.visible ? AppColors.surfaceCardHover : AppColors.surfaceCard
    Behavior on color {
        enabled: !Motion.reduced
        ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
    }
    border.width: 1
    border.color: AppColors.borderSubtle
    opacity: isFromLastScan ? 0.55 : 1

    Accessible.role: Accessible.CheckBox
    Accessible.name: row.title
    Accessible.checked: row.isSelected

    HoverHandler { id: hover }
    Basic.ToolTip.visible: hover.hovered && row.help !== ""
    Basic.ToolTip.delay: 800
    Basic.ToolTip.text: row.help
    TapHandler {
        enabled: row.togglesOnRowTap && !row.isToggleDisabled && !row.isFromLastScan
        onTapped: row.toggled()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: typeof row.menuEntries === "function"
        onTapped: eventPoint => {
            const entries = row.menuEntries
            contextMenu.openWith(entries(), row, eventPoint.position.x, eventPoint.position.y)
        }
    }
    ScanRowContextMenu {
        id: contextMenu
        onEntryChosen: path => row.menuEntryChosen(path)
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 12

        ResultCheckBox {
            objectName: row.objectName + ".check"
            visible: !row.isFromLastScan
            enabled: !row.isToggleDisabled && !row.togglesOnRowTap
            // A row that toggles on a tap passes the box's clicks to the
            // row; the box itself still looks live.
            greysWhenDisabled: !row.togglesOnRowTap || row.isToggleDisabled
            checkState: row.isSelected ? Qt.Checked : Qt.Unchecked
            onClicked: row.toggled()
        }
        LastScanRowMarker {
            visible: row.isFromLastScan
        }
        Symbol {
            systemImage: row.symbol
            size: 15
            color: AppColors.textSecondary
            Layout.preferredWidth: 20
        }
        ColumnLayout {
            id: texts
            spacing: 2
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Text {
                text: row.title
                font: AppStyle.rowTitle
                color: AppColors.textPrimary
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            Text {
                text: row.location
                font: AppStyle.metadata
                color: AppColors.textSecondary
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            Text {
                objectName: row.objectName + ".kept"
                visible: row.keptNote !== ""
                text: row.keptNote
                font: AppStyle.metadata
                color: AppColors.statusCheckText
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            Text {
                visible: row.evidenceNote !== ""
                text: row.evidenceNote
                font: AppStyle.metadata
                color: AppColors.textSecondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        Text {
            text: row.sizeText
            font: AppStyle.numbers(AppStyle.metadataEmphasis)
            color: AppColors.textSecondary
            Layout.leftMargin: 8
        }
    }
}
