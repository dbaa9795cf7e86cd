import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The header of one project card: the box over its eligible artefacts, the
// project's icon, name and summary, the shown size, the level badge and
// the chevron; a click on the rest expands or collapses the card. A card
// from the last scan is dimmed, has the last-scan marker where the box is,
// no chevron and only the file manager's menu entries.
Item {
    id: card

    property string name
    property string summary
    property string formattedSize
    property string safetyLevel: "safe"
    // 0 none, 1 mixed, 2 all
    property int selectState: 0
    property bool isExpanded: false
    property bool isFromLastScan: false
    property var iconSource
    property string iconLabel
    property var menuEntries: null

    signal toggled()
    signal expandToggled()
    signal menuEntryChosen(string path)

    function openMenu(x: real, y: real) {
        if (typeof menuEntries !== "function")
            return
        const entries = menuEntries
        contextMenu.openWith(entries(), card, x, y)
    }

    implicitHeight: Math.max(44, line.implicitHeight + 16)
    activeFocusOnTab: true
    opacity: isFromLastScan ? 0.55 : 1

    Accessible.role: Accessible.Grouping
    Accessible.name: Strings.localizedWith("Project %@", card.name)
    Accessible.description: card.isFromLastScan ? lastScanMarker.help : Strings.localized("Grouped dev tool cleanup targets")
    Accessible.onPressAction: if (!card.isFromLastScan) card.expandToggled()

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            card.openMenu(card.width / 2, card.height / 2)
            event.accepted = true
        } else if ((event.key === Qt.Key_Space || event.key === Qt.Key_Return) && !card.isFromLastScan) {
            card.expandToggled()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: card.activeFocus
        radius: 14
        color: "transparent"
        border.width: 2
        border.color: AppColors.controlAccent
    }

    MouseArea {
        objectName: card.objectName + ".expand"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: card.isFromLastScan
        Accessible.role: Accessible.Button
        Accessible.name: card.isExpanded ? Strings.localized("Collapse project") : Strings.localized("Expand project")
        Accessible.description: ControlStyle.safetyLevelName(card.safetyLevel) + ". " + card.summary
        Accessible.ignored: card.isFromLastScan
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton || (mouse.modifiers & Qt.ControlModifier))
                card.openMenu(mouse.x, mouse.y)
            else if (!card.isFromLastScan)
                card.expandToggled()
        }
        Basic.ToolTip.visible: card.isFromLastScan && containsMouse
        Basic.ToolTip.text: lastScanMarker.help
        Basic.ToolTip.delay: 500
    }

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.margins: 8
        spacing: 12

        Item {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            LastScanRowMarker {
                id: lastScanMarker
                anchors.centerIn: parent
                visible: card.isFromLastScan
            }
            ResultCheckBox {
                objectName: card.objectName + ".check"
                anchors.centerIn: parent
                visible: !card.isFromLastScan
                tristate: true
                greysWhenDisabled: false
                checkState: card.selectState === 2 ? Qt.Checked
                                                   : (card.selectState === 1 ? Qt.PartiallyChecked : Qt.Unchecked)
                Accessible.name: Strings.localizedWith("Select all %@ items", card.name)
                onClicked: card.toggled()
            }
        }
        AdaptiveBrandIconImage {
            objectName: card.objectName + ".icon"
            source: card.iconSource
            squareSize: 16
            implicitWidth: slotSize
            implicitHeight: slotSize
            Accessible.name: card.iconLabel
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                objectName: card.objectName + ".name"
                text: card.name
                font: AppStyle.rowTitle
                color: AppColors.textPrimary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Text {
                objectName: card.objectName + ".summary"
                text: card.summary
                font: AppStyle.metadata
                color: AppColors.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
        }
        Text {
            objectName: card.objectName + ".size"
            text: card.formattedSize
            font: AppStyle.numbers(AppStyle.rowTitle)
            color: AppColors.textSecondary
        }
        // As wide as the widest of the three badges, whatever the level.
        Item {
            objectName: card.objectName + ".badgeColumn"
            implicitWidth: Math.max(widestSafe.implicitWidth, widestMedium.implicitWidth, widestUnknown.implicitWidth)
            implicitHeight: shownBadge.implicitHeight
            Accessible.ignored: true
            AppBadge { id: widestSafe; level: "safe"; visible: false }
            AppBadge { id: widestMedium; level: "medium"; visible: false }
            AppBadge { id: widestUnknown; level: "unknown"; visible: false }
            AppBadge {
                id: shownBadge
                objectName: card.objectName + ".badge"
                anchors.right: parent.right
                level: card.safetyLevel
            }
        }
        Item {
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
            Layout.rightMargin: 8
            Accessible.ignored: true
            Symbol {
                anchors.centerIn: parent
                visible: !card.isFromLastScan
                systemImage: "chevron.down"
                size: 11
                color: AppColors.textSecondary
                rotation: card.isExpanded ? 180 : 0
                Behavior on rotation {
                    enabled: !Motion.reduced
                    SpringNumberAnimation {
                        response: 0.28
                        dampingFraction: 0.86
                    }
                }
            }
        }
    }

    ScanRowContextMenu {
        id: contextMenu
        onEntryChosen: path => card.menuEntryChosen(path)
    }
}
