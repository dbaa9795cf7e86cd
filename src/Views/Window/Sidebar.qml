import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The left column of the main window: the brand mark, one row per tab in
// its section with the tool shortcuts, the pinned RAM tools and Settings
// rows, and the Trash card at the foot.
Item {
    id: sidebar

    required property ContentViewModel viewModel
    required property QtObject store
    required property QtObject trashStore

    width: 240

    // Plain values, read without type checks.
    readonly property var gradientSpec: AppColors.sidebarGradient
    readonly property var selectedRows: viewModel.selectedRows
    readonly property var accessories: viewModel.accessories

    // The background's colour at `y`, between its first and last stops.
    function backgroundAt(y: real): color {
        const first = gradientSpec.stops[0].color
        const last = gradientSpec.stops[gradientSpec.stops.length - 1].color
        const t = sidebar.height > 0 ? Math.max(0, Math.min(1, y / sidebar.height)) : 0
        return Qt.rgba(first.r + (last.r - first.r) * t, first.g + (last.g - first.g) * t,
                       first.b + (last.b - first.b) * t, 1)
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: sidebar.gradientSpec.stops[0].color }
            GradientStop { position: 1; color: sidebar.gradientSpec.stops[sidebar.gradientSpec.stops.length - 1].color }
        }
    }

    // A tab or shortcut row; `entry` is one of the view model's rows.
    component NavRow: AppNavRow {
        required property var entry
        required property var selectedRows
        required property var accessories
        objectName: entry.key || ""
        width: parent ? parent.width : 0
        title: entry.title || ""
        systemImage: entry.symbol || ""
        tint: AppColors.adaptive(entry.tintLight || 0, entry.tintDark || 0, AppColors.isDark)
        isSelected: selectedRows.indexOf(entry.key) >= 0
        readonly property var accessoryState: entry.kind === "tab" ? accessories[entry.tab] : undefined
        accessory: accessoryState ? accessoryState.kind : "none"
        accessoryText: accessoryState ? accessoryState.text : ""
        accessoryDimmed: accessoryState ? accessoryState.dimmed : false
        accessoryName: entry.kind === "tab" ? "navAccessory." + entry.tab : "accessoryValue"
        signal chosen(var entry)
        onClicked: chosen(entry)
    }

    function choose(entry) {
        if (entry.kind === "tab")
            viewModel.chooseTab(entry.tab);
        else
            viewModel.chooseShortcut(entry.shortcut);
    }

    Column {
        anchors.fill: parent

        // The rows scroll when the window is too short for them; the
        // pinned rows and the Trash card below never do.
        Item {
            width: parent.width
            height: Math.max(0, parent.height - pinned.height - summary.height)

        Flickable {
            id: scrollArea
            objectName: "sidebarList"
            anchors.fill: parent
            contentHeight: list.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            readonly property bool overflows: contentHeight > height + 0.5

            Column {
                id: list
                // Narrow margins leave the longest title its room beside a figure.
                x: 8
                width: scrollArea.width - 16
                bottomPadding: 4

                // The window's own title bar sits above, so the mark needs
                // no room for window buttons.
                Item {
                    width: parent.width
                    height: brandMark.implicitHeight + 18 + 10
                    AppBrandMark {
                        id: brandMark
                        y: 18
                        iconSize: 30
                    }
                }
                Column {
                    width: parent.width
                    spacing: 2
                    Repeater {
                        model: sidebar.viewModel.sidebarRows
                        delegate: Item {
                            id: rowSlot
                            required property var modelData
                            readonly property bool isSection: modelData.kind === "section"
                            width: parent.width
                            height: isSection ? sectionLabel.implicitHeight : row.implicitHeight

                            Text {
                                id: sectionLabel
                                visible: rowSlot.isSection
                                text: rowSlot.isSection ? Strings.localized(rowSlot.modelData.title) : ""
                                font: AppStyle.weight(AppStyle.metadata, Font.DemiBold)
                                color: AppColors.textTertiary
                                leftPadding: 8
                                rightPadding: 8
                                topPadding: 12
                                bottomPadding: 2
                                Accessible.role: Accessible.Heading
                            }
                            // The delegate reads the sidebar's state by its id.
                            // qmllint disable unqualified
                            NavRow {
                                id: row
                                visible: !rowSlot.isSection
                                entry: rowSlot.isSection ? ({}) : rowSlot.modelData
                                selectedRows: sidebar.selectedRows
                                accessories: sidebar.accessories
                                onChosen: entry => sidebar.choose(entry)
                            }
                            // qmllint enable unqualified
                        }
                    }
                }
            }
        }

        // While rows are out of sight the list says so, and keeps saying so:
        // an indicator that stays on (one attached to the list goes out
        // after each scroll) and the last rows fading into the edge.
        Rectangle {
            id: fadeEdge
            objectName: "sidebarBottomFade"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 28
            visible: scrollArea.overflows && !scrollArea.atYEnd
            readonly property color edge: sidebar.backgroundAt(parent.height)
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.alpha(fadeEdge.edge, 0) }
                GradientStop { position: 1; color: fadeEdge.edge }
            }
        }
        FocusFollower {
            flickable: scrollArea
        }
        Basic.ScrollIndicator {
            objectName: "sidebarScrollIndicator"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            orientation: Qt.Vertical
            size: scrollArea.visibleArea.heightRatio
            position: scrollArea.visibleArea.yPosition
            active: scrollArea.overflows
            visible: scrollArea.overflows
        }
        }

        Column {
            id: pinned
            objectName: "sidebarPinned"
            x: 8
            width: parent.width - 16
            spacing: 2
            topPadding: 4
            bottomPadding: 8

            // Where rows run on under the pinned ones, a hairline says so.
            Rectangle {
                width: parent.width
                height: 1
                color: AppColors.borderSubtle
                opacity: scrollArea.overflows && !scrollArea.atYEnd ? 1 : 0
            }

            AppNavRow {
                objectName: "nav.ramTools"
                width: parent.width
                title: "RAM Booster"
                systemImage: "memorychip"
                tint: AppColors.adaptive(0x00C8B3, 0x00DAC3, AppColors.isDark)
                isSelected: sidebar.selectedRows.indexOf("nav.ramTools") >= 0
                onClicked: sidebar.viewModel.openRAMTools()
            }
            NavRow {
                entry: sidebar.viewModel.settingsRow
                selectedRows: sidebar.selectedRows
                accessories: sidebar.accessories
                onChosen: entry => sidebar.choose(entry)
            }
        }

        SidebarSummary {
            id: summary
            width: parent.width
            store: sidebar.store
            trashStore: sidebar.trashStore
            showsLimitedScanNotice: !sidebar.viewModel.hasFullDiskAccess
        }
    }
}
