pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantorel

// The App Uninstaller tab: the section tabs once more than the installed
// apps have something to show, the apps toolbar (sort, search, list or
// grid) and the installed apps as tiles or rows, or the message that
// stands in for them. Everything it shows comes from its view model.
Rectangle {
    id: view

    // The application's KestroStore.
    property QtObject store
    readonly property UninstallerViewModel viewModel: apps

    objectName: "uninstallView"
    color: AppColors.fileCleanupSurface

    UninstallerViewModel {
        id: apps
        // The store's type comes from the application's libraries, not
        // from this module, so qmllint cannot know it.
        // qmllint disable type
        store: view.store
        // qmllint enable type
    }
    WindowArrival { onArrived: apps.appear() }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 8
        spacing: 8

        ColumnLayout {
            objectName: "uninstallControls"
            visible: apps.showsSectionTabs
            spacing: 12
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24

            // The section tabs: a capsule of one pill per shown section.
            Rectangle {
                objectName: "uninstallSectionTabs"
                visible: apps.showsTabBar
                implicitWidth: tabRow.implicitWidth + 8
                implicitHeight: tabRow.implicitHeight + 8
                radius: height / 2
                color: AppColors.surfaceCard
                border.width: 1
                border.color: AppColors.borderSubtle

                Row {
                    id: tabRow
                    x: 4
                    y: 4
                    spacing: 2
                    Repeater {
                        model: [
                            { key: "installedApps", label: "Installed Apps", symbol: "square.grid.2x2",
                              count: apps.appsCount > 0 ? apps.appsCount : -1, shown: true },
                            { key: "leftovers", label: "Leftovers", symbol: "clock.badge.xmark",
                              count: apps.leftoversCount, shown: apps.showsLeftoversTab },
                            { key: "commandLineTools", label: "Command-Line Tools", symbol: "terminal",
                              count: apps.toolsCount, shown: apps.showsToolsTab }
                        ]
                        delegate: Rectangle {
                            id: tab
                            required property var modelData
                            readonly property bool isOn: apps.section === modelData.key
                            objectName: "uninstallTab." + modelData.key
                            visible: modelData.shown
                            implicitWidth: tabLabel.implicitWidth + 24
                            implicitHeight: tabLabel.implicitHeight + 12
                            radius: height / 2
                            color: isOn ? AppColors.fillSecondaryPressed : "transparent"
                            border.width: isOn ? 1 : 0
                            border.color: AppColors.borderStrong
                            Accessible.role: Accessible.PageTab
                            Accessible.name: modelData.count < 0 ? Strings.localized(modelData.label)
                                             : Strings.localized(modelData.label) + ", " + modelData.count + " "
                                               + Strings.localized("items")
                            Accessible.selected: isOn
                            Row {
                                id: tabLabel
                                anchors.centerIn: parent
                                spacing: 6
                                Symbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    systemImage: tab.modelData.symbol
                                    size: 13
                                    color: tab.isOn ? AppColors.textPrimary : AppColors.textSecondary
                                }
                                Text {
                                    text: Strings.localized(tab.modelData.label)
                                    font: AppStyle.weight(AppStyle.body, Font.Medium)
                                    color: tab.isOn ? AppColors.textPrimary : AppColors.textSecondary
                                }
                                Text {
                                    objectName: "uninstallTab." + tab.modelData.key + ".count"
                                    visible: tab.modelData.count >= 0
                                    text: tab.modelData.count
                                    font: AppStyle.numbers(AppStyle.metadata)
                                    color: tab.isOn ? AppColors.textSecondary : AppColors.textTertiary
                                }
                            }
                            TapHandler { onTapped: apps.selectSection(tab.modelData.key) }
                        }
                    }
                }
            }

            RowLayout {
                objectName: "uninstallAppsToolbar"
                visible: apps.showsAppsToolbar
                spacing: 12
                Layout.fillWidth: true

                AppDropdown {
                    id: sortMenu
                    objectName: "uninstallSortMenu"
                    // qmllint disable type
                    options: apps.sortOptions.map(o => o.value)
                    // qmllint enable type
                    selection: apps.sort
                    optionLabel: function (option) {
                        const found = apps.sortOptions.find(o => o.value === option)
                        return found ? found.label : option
                    }
                    isOptionEnabled: function (option) {
                        const found = apps.sortOptions.find(o => o.value === option)
                        return found ? found.enabled : false
                    }
                    onSelected: option => apps.selectSort(option)
                    Accessible.role: Accessible.ComboBox
                    Accessible.name: Strings.localized("Sort apps")
                    Accessible.description: apps.sortDisplayName
                    trigger: FilterChip {
                        style: FilterChipStyle.Dropdown
                        label: apps.sortShortName
                        leadingSystemImage: "arrow.up.arrow.down"
                        Accessible.ignored: true
                    }
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                CapsuleSearchField {
                    objectName: "uninstallSearch"
                    Layout.preferredWidth: 180
                    query: apps.query
                    prompt: Strings.localized("Search apps")
                    accessibilityLabel: Strings.localized("Search apps by name")
                    onQueryChanged: apps.query = query
                }
                // List or grid.
                Rectangle {
                    objectName: "uninstallViewMode"
                    implicitWidth: modeRow.implicitWidth + 4
                    implicitHeight: modeRow.implicitHeight + 4
                    radius: height / 2
                    color: AppColors.fillSecondary
                    border.width: 1
                    border.color: AppColors.borderSubtle
                    Accessible.name: Strings.localized("App view")
                    Row {
                        id: modeRow
                        x: 2
                        y: 2
                        Repeater {
                            model: [
                                { key: "list", label: "List", symbol: "list.bullet" },
                                { key: "grid", label: "Grid", symbol: "square.grid.2x2" }
                            ]
                            delegate: Rectangle {
                                id: segment
                                required property var modelData
                                readonly property bool isOn: apps.viewMode === modelData.key
                                objectName: "uninstallViewMode." + modelData.key
                                width: 30
                                height: 24
                                radius: height / 2
                                color: isOn ? AppColors.surfaceRaised : "transparent"
                                Accessible.role: Accessible.Button
                                Accessible.name: Strings.localized(modelData.label)
                                Accessible.selected: isOn
                                Symbol {
                                    anchors.centerIn: parent
                                    systemImage: segment.modelData.symbol
                                    size: 12
                                    color: segment.isOn ? AppColors.textPrimary : AppColors.textSecondary
                                }
                                HoverHandler { id: segmentHover }
                                Basic.ToolTip.visible: segmentHover.hovered
                                Basic.ToolTip.delay: 800
                                Basic.ToolTip.text: Strings.localized(segment.modelData.label)
                                TapHandler { onTapped: apps.viewMode = segment.modelData.key }
                            }
                        }
                    }
                }
            }
        }

        Item {
            objectName: "uninstallSectionContent"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                objectName: "installedAppsSection"
                anchors.fill: parent
                visible: apps.section === "installedApps"

                // The grid as a list of lines: lines of four tiles, and the
                // open suite's tray right under the line holding it.
                ListView {
                    id: grid
                    objectName: "appGrid"
                    anchors.fill: parent
                    anchors.leftMargin: 24
                    anchors.rightMargin: 24
                    // Fades in as the scan-status placeholder fades out; not
                    // when the page itself is shown again, so the fade follows
                    // what the view holds, not whether the page is in sight.
                    readonly property bool shows: apps.viewMode === "grid"
                                                  && apps.contentState === UninstallerViewModel.Apps
                    visible: shows
                    opacity: shows ? 1 : 0
                    Behavior on opacity {
                        enabled: !Motion.reduced
                        NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
                    }
                    clip: true
                    spacing: 12
                    model: apps.gridRows
                    boundsBehavior: Flickable.StopAtBounds
                    Basic.ScrollBar.vertical: Basic.ScrollBar {}
                    topMargin: 2
                    bottomMargin: 24

                    // The runs of tiles of the grid's line `line`: one for a
                    // line of tiles, one per line of members in a tray.
                    function runsOf(line: int): var {
                        grid.positionViewAtIndex(line, ListView.Contain)
                        // A line's delegate, read by name: the view knows it as an item.
                        const item = grid.itemAtIndex(line)
                        // qmllint disable type
                        return item ? item.cellLines : []
                        // qmllint enable type
                    }
                    // The run before or after `run` of `line`, in reading order.
                    function neighbourRun(line: int, run: int, step: int): var {
                        const runs = grid.runsOf(line)
                        if (run + step >= 0 && run + step < runs.length)
                            return { line: line, run: run + step, length: runs[run + step].length }
                        const next = line + step
                        if (next < 0 || next >= grid.count)
                            return null
                        const nextRuns = grid.runsOf(next)
                        if (nextRuns.length === 0)
                            return null
                        const at = step > 0 ? 0 : nextRuns.length - 1
                        return { line: next, run: at, length: nextRuns[at].length }
                    }
                    // An arrow key on a tile: left and right go on in reading
                    // order, up and down to the same column of the next run.
                    function moveTileFocus(line: int, run: int, column: int, key: int) {
                        const runs = grid.runsOf(line)
                        if (run >= runs.length)
                            return
                        let target = null
                        if (key === Qt.Key_Left || key === Qt.Key_Right) {
                            const step = key === Qt.Key_Right ? 1 : -1
                            if (column + step >= 0 && column + step < runs[run].length) {
                                target = { line: line, run: run, column: column + step }
                            } else {
                                const next = grid.neighbourRun(line, run, step)
                                if (next)
                                    target = { line: next.line, run: next.run, column: step > 0 ? 0 : next.length - 1 }
                            }
                        } else {
                            const next = grid.neighbourRun(line, run, key === Qt.Key_Down ? 1 : -1)
                            if (next)
                                target = { line: next.line, run: next.run, column: Math.min(column, next.length - 1) }
                        }
                        if (!target)
                            return
                        grid.positionViewAtIndex(target.line, ListView.Contain)
                        const item = grid.itemAtIndex(target.line)
                        // qmllint disable type
                        if (item)
                            item.focusCell(target.run, target.column)
                        // qmllint enable type
                    }

                    delegate: Item {
                        id: gridLine
                        required property int index
                        required property string lineID
                        required property string kind
                        required property var cellLines
                        required property string name
                        required property string detail
                        required property int groupState
                        required property bool isSelectable
                        required property string groupRowID
                        required property string noteText
                        required property string noteOpenTitle
                        required property string accessibleName
                        width: ListView.view.width
                        height: gridLine.kind === "tray" ? tray.implicitHeight : 148

                        function focusCell(run: int, column: int) {
                            if (gridLine.kind === "tiles")
                                tileLine.focusCell(column)
                            else if (trayLines.itemAt(run))
                                (trayLines.itemAt(run) as AppTileLine).focusCell(column)
                        }

                        AppTileLine {
                            id: tileLine
                            visible: gridLine.kind === "tiles"
                            anchors.fill: parent
                            cells: gridLine.kind === "tiles" ? gridLine.cellLines[0] : []
                            menuEntriesOf: rowID => apps.menuEntries(rowID)
                            onCellToggled: rowID => apps.toggleCell(rowID)
                            onGroupToggled: rowID => apps.toggleGroupSelectionOf(rowID)
                            onMenuEntryChosen: (rowID, path) => apps.triggerMenuEntry(rowID, path)
                            onNavigated: (column, key) => grid.moveTileFocus(gridLine.index, 0, column, key)
                        }

                        // The open suite: its header with its box, its note
                        // and its members in lines of four.
                        Rectangle {
                            id: tray
                            objectName: "appGridTray"
                            visible: gridLine.kind === "tray"
                            width: parent.width
                            implicitHeight: trayColumn.implicitHeight + 24
                            radius: 14
                            color: AppColors.surfaceCard
                            border.width: 1
                            border.color: AppColors.borderStrong
                            Accessible.role: Accessible.Grouping
                            Accessible.name: gridLine.accessibleName

                            Column {
                                id: trayColumn
                                x: 12
                                y: 12
                                width: parent.width - 24
                                spacing: 12

                                RowLayout {
                                    width: parent.width
                                    spacing: 8
                                    ResultCheckBox {
                                        objectName: "appGridTray.check"
                                        visible: gridLine.isSelectable
                                        greysWhenDisabled: false
                                        tristate: true
                                        checkState: gridLine.groupState === 2 ? Qt.Checked
                                                    : gridLine.groupState === 1 ? Qt.PartiallyChecked : Qt.Unchecked
                                        Accessible.name: Strings.localizedWith("Select every app in %@", gridLine.name)
                                        onClicked: apps.toggleGroupSelectionOf(gridLine.groupRowID)
                                    }
                                    Text {
                                        objectName: "appGridTray.name"
                                        text: gridLine.name
                                        font: AppStyle.rowTitle
                                        color: AppColors.textPrimary
                                    }
                                    Text {
                                        objectName: "appGridTray.detail"
                                        text: gridLine.detail
                                        font: AppStyle.metadata
                                        color: AppColors.textSecondary
                                        elide: Text.ElideMiddle
                                        Layout.fillWidth: true
                                        Layout.minimumWidth: 12
                                    }
                                    AppButton {
                                        id: trayClose
                                        objectName: "appGridTray.close"
                                        systemImage: "chevron.up"
                                        role: ButtonRole.Quiet
                                        size: ButtonSize.Small
                                        widthRule: ButtonWidthRule.Square
                                        Accessible.name: Strings.localized("Close")
                                        Basic.ToolTip.visible: trayClose.hovered
                                        Basic.ToolTip.delay: 800
                                        Basic.ToolTip.text: Strings.localized("Collapse group")
                                        onClicked: apps.toggleGridGroup(gridLine.groupRowID)
                                    }
                                }
                                SuiteUninstallerNote {
                                    visible: gridLine.noteText !== ""
                                    width: parent.width
                                    text: gridLine.noteText
                                    openTitle: gridLine.noteOpenTitle
                                    onOpen: apps.openSuiteUninstallerOf(gridLine.groupRowID)
                                }
                                Repeater {
                                    id: trayLines
                                    model: gridLine.kind === "tray" ? gridLine.cellLines.length : 0
                                    delegate: AppTileLine {
                                        id: trayLine
                                        required property int index
                                        width: trayColumn.width
                                        height: 148
                                        cells: gridLine.cellLines[index]
                                        menuEntriesOf: rowID => apps.menuEntries(rowID)
                                        onCellToggled: rowID => apps.toggleCell(rowID)
                                        onGroupToggled: rowID => apps.toggleGroupSelectionOf(rowID)
                                        onMenuEntryChosen: (rowID, path) => apps.triggerMenuEntry(rowID, path)
                                        onNavigated: (column, key) => grid.moveTileFocus(gridLine.index, trayLine.index,
                                                                                         column, key)
                                    }
                                }
                            }
                        }
                    }
                    add: Transition {
                        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.reduced ? 0 : 200 }
                    }
                    remove: Transition {
                        NumberAnimation { property: "opacity"; to: 0; duration: Motion.reduced ? 0 : 160 }
                    }
                    // A row still fading in when another change moves it
                    // ends its fade here, or it would stay as faint as the
                    // interruption left it.
                    displaced: Transition {
                        NumberAnimation { properties: "x,y"; duration: Motion.reduced ? 0 : 280; easing.type: Easing.OutQuad }
                        NumberAnimation { property: "opacity"; to: 1; duration: Motion.reduced ? 0 : 280 }
                    }
                }

                ListView {
                    id: list
                    objectName: "appList"
                    anchors.fill: parent
                    anchors.leftMargin: 24
                    anchors.rightMargin: 24
                    // Fades in as the scan-status placeholder fades out; not
                    // when the page itself is shown again, so the fade follows
                    // what the view holds, not whether the page is in sight.
                    readonly property bool shows: apps.viewMode === "list"
                                                  && apps.contentState === UninstallerViewModel.Apps
                    visible: shows
                    opacity: shows ? 1 : 0
                    Behavior on opacity {
                        enabled: !Motion.reduced
                        NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
                    }
                    clip: true
                    spacing: 6
                    model: apps.listRows
                    boundsBehavior: Flickable.StopAtBounds
                    Basic.ScrollBar.vertical: Basic.ScrollBar {}
                    delegate: Item {
                        id: line
                        required property int index
                        required property string rowID
                        required property string kind
                        required property string name
                        required property string bundlePath
                        required property string sizeText
                        required property bool isSizePending
                        required property bool isFromLastScan
                        required property bool isSelected
                        required property int groupState
                        required property string detail
                        required property string activity
                        required property bool isExpanded
                        required property bool isSelectable
                        required property string accessibleValue
                        required property var fan
                        required property bool isFromHomebrew
                        required property string groupSpokenName
                        width: ListView.view.width
                        height: line.kind === "note" ? suiteNote.implicitHeight + 8 : listRow.implicitHeight
                        SuiteUninstallerNote {
                            id: suiteNote
                            objectName: "suiteUninstallerNote"
                            visible: line.kind === "note"
                            x: 24 + 12
                            y: 4
                            width: line.width - x - 12
                            text: line.name
                            openTitle: line.detail
                            onOpen: apps.openSuiteUninstaller(line.index)
                        }
                        AppListRow {
                            id: listRow
                            visible: line.kind !== "note"
                            objectName: (line.kind === "member" ? "appMember." : "appRow.") + line.name
                            width: line.width
                            rowID: line.rowID
                            kind: line.kind
                            name: line.name
                            bundlePath: line.bundlePath
                            sizeText: line.sizeText
                            isSizePending: line.isSizePending
                            isFromLastScan: line.isFromLastScan
                            isSelected: line.isSelected
                            groupState: line.groupState
                            detail: line.detail
                            activity: line.activity
                            isExpanded: line.isExpanded
                            isSelectable: line.isSelectable
                            accessibleValue: line.accessibleValue
                            isFromHomebrew: line.isFromHomebrew
                            groupSpokenName: line.groupSpokenName
                            fan: line.fan
                            menuEntries: function () { return apps.menuEntries(line.rowID) }
                            onToggled: apps.toggleRow(line.index)
                            onGroupToggled: apps.toggleGroupSelection(line.index)
                            onMenuEntryChosen: path => apps.triggerMenuEntry(line.rowID, path)
                        }
                    }
                    bottomMargin: 24
                    // A suite's members fade in and out as it opens and
                    // closes, and the rows below move on its spring.
                    add: Transition {
                        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.reduced ? 0 : 200 }
                    }
                    remove: Transition {
                        NumberAnimation { property: "opacity"; to: 0; duration: Motion.reduced ? 0 : 160 }
                    }
                    // A row still fading in when another change moves it
                    // ends its fade here, or it would stay as faint as the
                    // interruption left it.
                    displaced: Transition {
                        NumberAnimation {
                            properties: "x,y"
                            duration: Motion.reduced ? 0 : AppGroupMotion.groupExpandDuration
                            easing: AppGroupMotion.groupExpandEasing
                        }
                        NumberAnimation { property: "opacity"; to: 1; duration: Motion.reduced ? 0 : 200 }
                    }
                }

                // Before any app is known: the scan's status, waiting or
                // running, as every scanned tab shows it; the first apps
                // found crossfade in under it.
                ScanStatusPlaceholder {
                    objectName: "uninstallAppsScanStatus"
                    readonly property bool shows: apps.contentState === UninstallerViewModel.Waiting
                                                  || apps.contentState === UninstallerViewModel.Loading
                    anchors.fill: parent
                    // qmllint disable type
                    store: view.store
                    // qmllint enable type
                    copy: "apps"
                    isScanning: apps.contentState === UninstallerViewModel.Loading
                    visible: opacity > 0
                    enabled: shows
                    opacity: shows ? 1 : 0
                    Behavior on opacity {
                        enabled: !Motion.reduced
                        NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
                    }
                }

                ColumnLayout {
                    objectName: "uninstallEmptyState"
                    anchors.centerIn: parent
                    width: Math.min(440, parent.width - 48)
                    visible: apps.contentState === UninstallerViewModel.NoApps
                             || apps.contentState === UninstallerViewModel.NoMatch
                             || apps.contentState === UninstallerViewModel.SelfSearch
                    spacing: 12
                    Symbol {
                        objectName: "uninstallEmptyState.symbol"
                        systemImage: apps.contentState === UninstallerViewModel.NoMatch ? "magnifyingglass"
                                     : apps.contentState === UninstallerViewModel.SelfSearch ? "trash" : "app.badge"
                        size: 38
                        color: AppColors.textSecondary
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Text {
                        objectName: "uninstallEmptyState.title"
                        text: apps.emptyTitle
                        font: AppStyle.weight(AppStyle.sectionTitle, Font.Normal)
                        color: AppColors.textPrimary
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "uninstallEmptyState.detail"
                        visible: text !== ""
                        text: apps.emptyDetail
                        font: AppStyle.body
                        color: AppColors.textSecondary
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    AppButton {
                        objectName: "uninstallEmptyState.addFolder"
                        visible: apps.contentState === UninstallerViewModel.NoMatch
                        text: Strings.localized("Add folder…")
                        systemImage: "folder.badge.plus"
                        role: ButtonRole.Secondary
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 8
                        onClicked: folderPicker.open()
                    }
                    AppButton {
                        objectName: "uninstallEmptyState.selfUninstall"
                        visible: apps.contentState === UninstallerViewModel.SelfSearch
                        text: Strings.localized("Uninstall Brisklet…")
                        role: ButtonRole.Secondary
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 8
                        onClicked: apps.presentSelfUninstall()
                    }
                }
            }

            LeftoversSection {
                anchors.fill: parent
                visible: apps.section === "leftovers"
                store: view.store
            }

            CommandLineToolsSection {
                anchors.fill: parent
                visible: apps.section === "commandLineTools"
                store: view.store
            }
        }
    }

    FolderDialog {
        id: folderPicker
        title: Strings.localized("Choose a folder that holds apps. Brisklet lists every app inside it in the App Uninstaller.")
        acceptLabel: Strings.localized("Add")
        currentFolder: apps.folderPickerStart
        onAccepted: apps.addFolder(selectedFolder)
    }

    // A folder the store refused: its reason, until the user dismisses it.
    WindowSheet {
        objectName: "uninstallFolderAlert"
        shown: apps.folderMessage !== ""
        onKeyPressed: event => {
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                apps.dismissFolderMessage()
                event.accepted = true
            }
        }
        ColumnLayout {
            implicitWidth: 380
            spacing: 12
            Text {
                text: apps.folderAlertTitle
                font: AppStyle.headline
                color: AppColors.textPrimary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.leftMargin: 20
                Layout.rightMargin: 20
            }
            Text {
                objectName: "uninstallFolderAlert.message"
                text: apps.folderMessage
                font: AppStyle.body
                color: AppColors.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
            }
            AppButton {
                objectName: "uninstallFolderAlert.ok"
                text: Strings.localized("OK")
                role: ButtonRole.Primary
                Layout.alignment: Qt.AlignRight
                Layout.margins: 20
                onClicked: apps.dismissFolderMessage()
            }
        }
    }
}
