import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The row every junk result list draws for a finding: check box, brand
// icon, title, explanation, extra badges, and the size with its safety
// badge. A plain click toggles the selection; a right-click, Ctrl+click,
// the Menu key or Shift+F10 opens the row's menu. Rows that cannot be
// selected (and rows restored from the last scan) are dimmed.
Item {
    id: row

    property bool isSelected: false
    property string primaryLabel
    property string explanation
    property string formattedSize
    // "safe", "medium" or "unknown".
    property string safetyLevel: "unknown"
    // What the leading icon shows (AdaptiveBrandIconImage.source).
    property var brandIcon
    property string detailCaption
    // 0 none, 1 "Can be rebuilt", 2 "Check support files".
    property int reinstallBadge: 0
    property bool showUncommittedRepoChanges: false
    property bool isUserOverride: false
    // The manual-category badge becomes a button that resets the category.
    property bool canResetToAutomatic: false
    property bool allowsBulkSelection: true
    property bool showsBulkCheckbox: true
    property bool isMetadataPending: false
    property bool showsCardChrome: true
    property bool showsLeadingIcon: true
    property bool usesCompactExplanation: false
    property bool isFromLastScan: false
    // A function giving the menu's entries when it opens (see
    // ScanRowContextMenu); without one the row has no menu.
    property var menuEntries: null

    readonly property bool isContextMenuActive: contextMenu.visible
    readonly property bool canSelectForBulk: allowsBulkSelection && !isFromLastScan
    readonly property bool showsRowCheckbox: showsBulkCheckbox && allowsBulkSelection
    readonly property bool canTapRowToToggleSelection: showsBulkCheckbox && allowsBulkSelection && !isFromLastScan
    readonly property bool showsReinstallBadge: reinstallBadge === 1 || reinstallBadge === 2
    readonly property bool hasExtraBadges: isUserOverride || detailCaption !== "" || showsReinstallBadge
                                           || showUncommittedRepoChanges
    readonly property int explanationLineLimit: usesCompactExplanation ? 1 : 2
    readonly property bool hasMenu: typeof menuEntries === "function"

    signal toggled()
    signal resetToAutomatic()
    signal menuEntryChosen(string path)

    // Opens the menu at (x, y) of the row; nothing opens without entries.
    function openMenu(x: real, y: real) {
        if (!hasMenu)
            return
        const entries = menuEntries
        contextMenu.openWith(entries(), row, x, y)
    }

    implicitWidth: line.implicitWidth + line.anchors.leftMargin + line.anchors.rightMargin
    implicitHeight: line.implicitHeight + line.anchors.topMargin + line.anchors.bottomMargin
    activeFocusOnTab: canTapRowToToggleSelection || hasMenu

    Accessible.role: Accessible.CheckBox
    Accessible.name: primaryLabel
    Accessible.description: explanation
    Accessible.checkable: canTapRowToToggleSelection
    Accessible.checked: isSelected
    Accessible.onPressAction: if (canTapRowToToggleSelection) row.toggled()
    Accessible.onToggleAction: if (canTapRowToToggleSelection) row.toggled()

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            row.openMenu(row.width / 2, row.height / 2)
            event.accepted = true
        } else if ((event.key === Qt.Key_Space || event.key === Qt.Key_Return) && row.canTapRowToToggleSelection) {
            row.toggled()
            event.accepted = true
        }
    }

    // The card; the whole row is dimmed when it cannot be selected.
    Rectangle {
        id: chrome
        anchors.fill: parent
        radius: row.showsCardChrome ? 14 : 8
        color: row.showsCardChrome ? (row.isContextMenuActive ? AppColors.fillSecondaryPressed : AppColors.fillSecondary)
                                   : (row.isContextMenuActive ? AppColors.fillSecondary : "transparent")
        border.width: row.showsCardChrome && row.isContextMenuActive ? 1 : 0
        border.color: AppColors.borderSubtle
        opacity: row.canSelectForBulk ? 1 : 0.55
        Behavior on color {
            enabled: !Motion.reduced
            ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: chrome.radius
        color: "transparent"
        visible: row.activeFocus
        border.width: 2
        border.color: AppColors.controlAccent
    }

    // Under the content, so the reset badge can take its own clicks.
    MouseArea {
        id: hitArea
        objectName: "hitArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: row.isFromLastScan
        enabled: row.canTapRowToToggleSelection || row.isFromLastScan || row.hasMenu
        onClicked: mouse => {
            const wantsMenu = mouse.button === Qt.RightButton || (mouse.modifiers & Qt.ControlModifier)
            if (wantsMenu)
                row.openMenu(mouse.x, mouse.y)
            else if (row.canTapRowToToggleSelection)
                row.toggled()
        }
        Basic.ToolTip.visible: row.isFromLastScan && containsMouse
        Basic.ToolTip.delay: 600
        Basic.ToolTip.text: marker.help
    }

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: row.showsCardChrome ? 14 : 0
        anchors.rightMargin: row.showsCardChrome ? 14 : 0
        anchors.topMargin: row.showsCardChrome ? 12 : 8
        anchors.bottomMargin: row.showsCardChrome ? 12 : 8
        spacing: 12
        opacity: chrome.opacity

        LastScanRowMarker {
            id: marker
            objectName: "lastScanMarker"
            visible: row.isFromLastScan && row.showsBulkCheckbox
            Layout.alignment: Qt.AlignVCenter
        }
        ResultCheckBox {
            objectName: row.objectName + ".check"
            visible: !marker.visible && row.showsRowCheckbox
            // Drawn only: the row takes the click.
            enabled: false
            greysWhenDisabled: false
            checkState: row.isSelected ? Qt.Checked : Qt.Unchecked
            Accessible.ignored: true
            Layout.alignment: Qt.AlignVCenter
        }

        AdaptiveBrandIconImage {
            objectName: "brandIcon"
            visible: row.showsLeadingIcon && row.brandIcon !== undefined && row.brandIcon !== null
            source: row.brandIcon
            implicitWidth: slotSize
            implicitHeight: slotSize
            Layout.alignment: Qt.AlignVCenter
        }

        // At least as tall as a title and a two-line explanation, so rows
        // keep one height; shorter content is centred in it.
        Item {
            objectName: "textColumn"
            readonly property real minimumHeight: ScanRowMetrics.headlineOneLineHeight + 4
                                                  + (row.usesCompactExplanation ? ScanRowMetrics.subheadlineOneLineHeight
                                                                                : ScanRowMetrics.subheadlineTwoLineHeight)
            implicitHeight: Math.max(minimumHeight, texts.implicitHeight)
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            Layout.alignment: Qt.AlignVCenter

            Column {
                id: texts
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                Text {
                    objectName: "title"
                    width: parent.width
                    text: row.primaryLabel
                    font: AppStyle.headline
                    color: AppColors.textPrimary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "explanation"
                    width: parent.width
                    text: row.explanation
                    font: AppStyle.metadata
                    color: AppColors.textSecondary
                    wrapMode: Text.Wrap
                    maximumLineCount: row.explanationLineLimit
                    elide: Text.ElideRight
                    // Lines 2 points apart: two lines fill the reserved
                    // two-line height exactly.
                    lineHeightMode: Text.FixedHeight
                    lineHeight: ScanRowMetrics.subheadlineTwoLineHeight / 2
                }
                Row {
                    objectName: "badges"
                    visible: row.hasExtraBadges
                    spacing: 6
                    AppBadge {
                        id: overrideBadge
                        objectName: "overrideBadge"
                        visible: row.isUserOverride
                        text: "Manual category"
                        tone: "accent"
                        MouseArea {
                            objectName: "resetToAutomatic"
                            anchors.fill: parent
                            enabled: row.canResetToAutomatic
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: row.resetToAutomatic()
                            Basic.ToolTip.visible: enabled && containsMouse
                            Basic.ToolTip.text: Strings.localized("Reset to automatic")
                        }
                    }
                    AppBadge {
                        objectName: "captionBadge"
                        visible: row.detailCaption !== ""
                        text: row.detailCaption
                        tone: "neutral"
                    }
                    AppBadge {
                        objectName: "reinstallBadge"
                        visible: row.showsReinstallBadge
                        text: row.reinstallBadge === 1 ? "Can be rebuilt" : "Check support files"
                        tone: row.reinstallBadge === 1 ? "safe" : "warning"
                    }
                    AppBadge {
                        objectName: row.objectName + ".repoChanges"
                        visible: row.showUncommittedRepoChanges
                        text: "Local changes nearby"
                        tone: "warning"
                    }
                }
            }
        }

        Item {
            Layout.minimumWidth: 12
            Layout.preferredWidth: 12
        }

        ScanContentCrossfade {
            objectName: "trailing"
            isLoading: row.isMetadataPending
            Layout.alignment: Qt.AlignTop | Qt.AlignRight
            loading: Component {
                Item {
                    implicitWidth: skeletons.implicitWidth
                    implicitHeight: skeletons.implicitHeight
                    Column {
                        id: skeletons
                        anchors.right: parent.right
                        spacing: 8
                        SkeletonBar {
                            anchors.right: parent.right
                            implicitWidth: 56
                            implicitHeight: ScanRowMetrics.subheadlineOneLineHeight
                            cornerRadius: 4
                        }
                        SkeletonBar {
                            implicitWidth: 92
                            implicitHeight: 18
                            cornerRadius: 6
                        }
                    }
                    Shimmer { anchors.fill: skeletons }
                }
            }
            // The crossfade creates these itself, which a component bound to
            // this file could not allow; so they reach the row by its id.
            // qmllint disable unqualified
            loaded: Component {
                Item {
                    implicitWidth: figures.implicitWidth
                    implicitHeight: figures.implicitHeight
                    Column {
                        id: figures
                        anchors.right: parent.right
                        spacing: 8
                        Text {
                            objectName: "size"
                            anchors.right: parent.right
                            text: row.formattedSize
                            font: AppStyle.numbers(AppStyle.weight(AppStyle.metadata, Font.Medium))
                            color: AppColors.textPrimary
                        }
                        AppBadge {
                            objectName: "safetyBadge"
                            anchors.right: parent.right
                            level: row.safetyLevel
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    ScanRowContextMenu {
        id: contextMenu
        onEntryChosen: path => row.menuEntryChosen(path)
    }
}
