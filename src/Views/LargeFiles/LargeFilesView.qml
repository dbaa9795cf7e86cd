pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The Large Files tab: the size and last-used menus with the search field,
// the chips, the select-all bar with its bulk buttons and sort menu, and the
// list of rows or duplicate cards, or what stands in its place (the scan
// placeholder, the empty view, the filtered-empty view). While a deletion
// runs the list is veiled. Everything it shows comes from its view model.
Rectangle {
    id: view

    // The application's KestroStore.
    property QtObject store
    property bool isLoading: false
    property string searchQuery
    property bool duplicatesOnly: false
    readonly property LargeFilesViewModel viewModel: files

    objectName: "largeFilesView"
    color: AppColors.fileCleanupSurface

    LargeFilesViewModel {
        id: files
        // qmllint disable type
        store: view.store
        // qmllint enable type
        isLoading: view.isLoading
        searchQuery: view.searchQuery
        duplicatesOnly: view.duplicatesOnly
        onSearchQueryChanged: view.searchQuery = files.searchQuery
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- Controls ----
        ColumnLayout {
            objectName: "largeFilesControls"
            visible: files.showsControls
            spacing: 8
            Layout.fillWidth: true
            // A long menu value ("Last used: Over 6 months ago") in a narrow
            // window is cut at the edge here; it never makes the page's
            // column, and with it the list, wider than the window.
            Layout.minimumWidth: 0
            clip: true

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                AppDropdown {
                    objectName: "largeFiles.sizeMenu"
                    // qmllint disable type
                    options: files.sizeOptions.map(option => option.value)
                    // qmllint enable type
                    selection: files.sizeValue
                    optionLabel: function (value) {
                        return files.sizeOptions.find(option => option.value === value).label
                    }
                    onSelected: value => files.chooseSize(value)
                    Accessible.name: Strings.localized("Size filter")
                    Accessible.description: files.sizeMenuLabel
                    trigger: FilterChip {
                        style: FilterChipStyle.Dropdown
                        label: files.sizeMenuLabel
                        leadingSystemImage: "arrow.up.forward.circle"
                    }
                }
                AppDropdown {
                    objectName: "largeFiles.ageMenu"
                    // qmllint disable type
                    options: files.ageOptions.map(option => option.value)
                    // qmllint enable type
                    selection: files.ageValue
                    optionLabel: function (value) {
                        return files.ageOptions.find(option => option.value === value).label
                    }
                    onSelected: value => files.chooseAge(value)
                    Accessible.name: Strings.localized("Last used filter")
                    Accessible.description: files.ageMenuLabel
                    trigger: FilterChip {
                        style: FilterChipStyle.Dropdown
                        label: files.ageMenuLabel
                        leadingSystemImage: "calendar"
                    }
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
                CapsuleSearchField {
                    objectName: "largeFiles.search"
                    query: view.searchQuery
                    prompt: "Search"
                    accessibilityLabel: "Search large files by name"
                    onQueryChanged: view.searchQuery = query
                    // Narrows before the menus are cut.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 220
                    Layout.maximumWidth: 220
                    Layout.minimumWidth: 120
                }
            }

            Flickable {
                objectName: "largeFiles.chips"
                Layout.fillWidth: true
                Layout.preferredHeight: 34
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                contentWidth: chipRow.implicitWidth
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Row {
                    id: chipRow
                    height: parent.height
                    spacing: 4
                    Repeater {
                        model: files.chips
                        delegate: Item {
                            id: chipSlot
                            required property var modelData
                            required property int index
                            implicitWidth: (status.visible ? status.implicitWidth + 4 : 0) + chip.implicitWidth
                            height: chipRow.height
                            // The duplicate check's status sits before the first category,
                            // fading in as a check starts and out as it ends.
                            Row {
                                id: status
                                objectName: "largeFiles.duplicateStatus"
                                readonly property bool shows: chipSlot.index === files.statusPosition
                                                              && files.isCheckingDuplicates
                                visible: opacity > 0
                                opacity: shows ? 1 : 0
                                Behavior on opacity {
                                    enabled: !Motion.reduced
                                    NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
                                }
                                Accessible.role: Accessible.StaticText
                                Accessible.name: Strings.localized("Checking for duplicates…")
                                anchors.verticalCenter: parent.verticalCenter
                                leftPadding: 4
                                spacing: 6
                                Basic.BusyIndicator {
                                    // The style's padding of 6 would leave no room for the dots.
                                    padding: 0
                                    palette.dark: AppColors.textTertiary
                                    implicitWidth: 12
                                    implicitHeight: 12
                                    running: parent.visible && Window.visibility !== Window.Minimized
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    text: Strings.localized("Checking for duplicates…")
                                    font: AppStyle.callout
                                    color: AppColors.textTertiary
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            FilterChip {
                                id: chip
                                objectName: "largeFilesChip." + chipSlot.modelData.id
                                x: status.visible ? status.implicitWidth + 4 : 0
                                anchors.verticalCenter: parent.verticalCenter
                                label: chipSlot.modelData.title
                                leadingSystemImage: chipSlot.modelData.symbol
                                count: chipSlot.modelData.count
                                isSelected: files.activeChip === chipSlot.modelData.id
                                tier: chipSlot.modelData.checkFirst ? FilterChipTier.CheckFirst : FilterChipTier.Neutral
                                enabled: !view.duplicatesOnly
                                opacity: enabled ? 1 : 0.55
                                TapHandler { onTapped: files.selectCategory(chipSlot.modelData.id) }
                            }
                        }
                    }
                    // With no chip but "All" before it, the status still shows.
                    Row {
                        readonly property bool shows: files.isCheckingDuplicates
                                                      && files.statusPosition >= files.chips.length
                        visible: opacity > 0
                        opacity: shows ? 1 : 0
                        Behavior on opacity {
                            enabled: !Motion.reduced
                            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
                        }
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Text {
                            text: Strings.localized("Checking for duplicates…")
                            font: AppStyle.callout
                            color: AppColors.textTertiary
                        }
                    }
                }
            }

            ScanTabSelectAllRow {
                id: selectAllRow
                Layout.fillWidth: true

                ResultCheckBox {
                    id: selectAll
                    objectName: "largeFiles.selectAll"
                    anchors.verticalCenter: parent.verticalCenter
                    tristate: true
                    text: Strings.localized("Select All")
                    enabled: files.selectAllEnabled
                    checkState: files.selectAllState === 2 ? Qt.Checked
                              : files.selectAllState === 1 ? Qt.PartiallyChecked : Qt.Unchecked
                    onClicked: files.toggleSelectAll()
                }
                Item {
                    width: Math.max(0, selectAllRow.width - selectAllRow.insets.leading - selectAllRow.insets.trailing
                                    - selectAll.width - sortMenu.width - bulkButtons.width - 24)
                    height: 1
                }
                Row {
                    id: bulkButtons
                    spacing: 8
                    anchors.verticalCenter: parent.verticalCenter
                    AppButton {
                        id: keepOnlyInICloud
                        objectName: "largeFiles.keepOnlyInICloud"
                        visible: files.showsKeepOnlyInICloud
                        text: files.keepOnlyInICloudTitle
                        enabled: files.keepOnlyInICloudEnabled
                        // The selected size slides in and out beside the title.
                        contentItem: AnimatedDeleteActionLabel {
                            inactiveTitle: "Keep Only in iCloud"
                            activeTitle: "Keep Only in iCloud"
                            selectedCount: files.keepOnlyInICloudCount
                            selectedBytes: files.keepOnlyInICloudBytes
                            systemImage: "icloud"
                            color: keepOnlyInICloud.foregroundColor
                            font: keepOnlyInICloud.font
                        }
                        onClicked: files.removeSelectedDownloads()
                        Basic.ToolTip.visible: hovered
                        Basic.ToolTip.text: Strings.localized("Free the space on this Mac and keep the selected files in iCloud Drive")
                    }
                    AppButton {
                        objectName: "largeFiles.deleteExtraCopies"
                        visible: files.showsDeleteExtraCopies
                        systemImage: "trash"
                        text: Strings.localized("Delete extra copies")
                        onClicked: files.keepOneOfEach()
                        Basic.ToolTip.visible: hovered
                        Basic.ToolTip.text: Strings.localized("Keep one copy of each set and review the rest before deleting")
                    }
                }
                AppSortMenu {
                    id: sortMenu
                    objectName: "largeFiles.sortMenu"
                    selection: files.sort
                    onSelected: option => files.selectSort(option)
                }
            }
        }

        // ---- The list stack ----
        Item {
            objectName: "largeFilesListStack"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "largeFiles.list." + files.listIdentity
                // A new identity (a scan ended, flat and grouped switched)
                // starts the list again from the top.
                readonly property string identity: files.listIdentity
                onIdentityChanged: positionViewAtBeginning()
                anchors.fill: parent
                visible: files.contentState === LargeFilesViewModel.List && !files.showsGroupedList
                clip: true
                model: files.showsGroupedList ? null : files.rows
                reuseItems: true
                spacing: 0
                boundsBehavior: Flickable.StopAtBounds
                Basic.ScrollBar.vertical: Basic.ScrollBar {}

                delegate: Item {
                    id: slot
                    required property string rowID
                    required property string name
                    required property string location
                    required property string folderPath
                    required property string lastUsed
                    required property string sizeText
                    required property bool isSelected
                    required property string kindBadge
                    required property string kindHelp
                    required property string copiesText
                    required property string copiesHelp
                    required property string copiesAccessibility
                    required property bool syncsWithICloud
                    required property string extensionLabel
                    required property string categorySymbol
                    required property string thumbnailKey
                    required property string path
                    required property bool isImage

                    // How far below its place the row still is while it
                    // arrives (the list's insertion moves it).
                    property real arrivalOffset: 0

                    width: ListView.view.width
                    implicitHeight: LargeFileRowMetrics.contentHeight + 8
                    transform: Translate { y: slot.arrivalOffset }
                    // A row put aside for reuse while its arrival, removal
                    // or move still ran is left drawn where it was (the list
                    // hides only a row whose transition is over): it hides
                    // itself until it comes back.
                    // Its tooltips stay hidden while it is away.
                    ListView.onPooled: {
                        slot.visible = false
                        fileRow.holdToolTips()
                    }
                    // A row that faded out comes back from the pool for
                    // another file: undo what its removal and arrival moved.
                    ListView.onReused: {
                        slot.visible = true
                        slot.opacity = 1
                        slot.scale = 1
                        slot.arrivalOffset = 0
                    }
                    Connections {
                        target: list
                        function onContentYChanged() { fileRow.holdToolTips() }
                    }

                    LargeFileRow {
                        id: fileRow
                        objectName: "largeFileRow." + slot.rowID
                        x: 16
                        y: 4
                        width: slot.width - 32
                        height: LargeFileRowMetrics.contentHeight
                        rowID: slot.rowID
                        name: slot.name
                        location: slot.location
                        folderPath: slot.folderPath
                        lastUsed: slot.lastUsed
                        sizeText: slot.sizeText
                        isSelected: slot.isSelected
                        kindBadge: slot.kindBadge
                        kindHelp: slot.kindHelp
                        copiesText: slot.copiesText
                        copiesHelp: slot.copiesHelp
                        copiesAccessibility: slot.copiesAccessibility
                        syncsWithICloud: slot.syncsWithICloud
                        extensionLabel: slot.extensionLabel
                        categorySymbol: slot.categorySymbol
                        thumbnailKey: slot.thumbnailKey
                        path: slot.path
                        isImage: slot.isImage
                        menuEntries: function () { return files.menuEntries(slot.rowID, false) }
                        onToggled: files.toggleRow(slot.rowID)
                        onQuickLookRequested: files.quickLook(slot.rowID)
                        onRevealRequested: files.reveal(slot.rowID)
                        onMenuEntryChosen: entry => files.triggerMenuEntry(slot.rowID, false, entry)
                    }
                }
                footer: listEnd.footer
                add: ScanRowInsertion {}
                remove: Transition {
                    NumberAnimation { property: "opacity"; to: 0; duration: Motion.reduced ? 0 : 220; easing.type: Easing.InOutQuad }
                }
                // A row still arriving when another change moves it ends its
                // arrival here, or it would stay as faint and as low as the
                // interruption left it.
                displaced: Transition {
                    NumberAnimation { properties: "x,y"; duration: Motion.reduced ? 0 : 220; easing.type: Easing.InOutQuad }
                    NumberAnimation { properties: "opacity,scale"; to: 1; duration: Motion.reduced ? 0 : 220 }
                    NumberAnimation { property: "arrivalOffset"; to: 0; duration: Motion.reduced ? 0 : 220 }
                }
            }

            ListView {
                id: cards
                objectName: "largeFiles.cards." + files.listIdentity
                readonly property string identity: files.listIdentity
                onIdentityChanged: positionViewAtBeginning()
                anchors.fill: parent
                visible: files.contentState === LargeFilesViewModel.List && files.showsGroupedList
                clip: true
                model: files.showsGroupedList ? files.cards : null
                boundsBehavior: Flickable.StopAtBounds
                Basic.ScrollBar.vertical: Basic.ScrollBar {}
                delegate: Item {
                    id: cardSlot
                    required property string groupID
                    required property string title
                    required property int copies
                    required property real cardHeight
                    required property var members
                    width: ListView.view.width
                    implicitHeight: cardHeight + 8
                    DuplicateGroupCard {
                        objectName: "duplicateCard." + cardSlot.groupID
                        x: 16
                        y: 4
                        width: cardSlot.width - 32
                        height: cardSlot.cardHeight
                        groupID: cardSlot.groupID
                        title: cardSlot.title
                        copies: cardSlot.copies
                        cardHeight: cardSlot.cardHeight
                        members: cardSlot.members
                        viewModel: files
                    }
                }
                footer: listEnd.footer
            }

            LargeFilesListEnd {
                id: listEnd
                unreadable: files.listCardUnreadable
            }

            ScanStatusPlaceholder {
                objectName: "largeFiles.placeholder"
                anchors.fill: parent
                visible: files.contentState === LargeFilesViewModel.Placeholder
                // qmllint disable type
                store: view.store
                // qmllint enable type
                copy: "largeFiles"
                isScanning: view.isLoading
                lastScanLine: files.lastScanLine
            }

            // The last recorded scan while the first one for these filters
            // is pending: its chips, dimmed and inert, grey rows for its
            // files, and the queue's status over them. The first row
            // published replaces it with a fade.
            Item {
                id: lastScanGlass
                objectName: "largeFiles.lastScan"
                readonly property bool shows: files.contentState === LargeFilesViewModel.LastScan
                anchors.fill: parent
                visible: opacity > 0
                opacity: shows ? 1 : 0
                Behavior on opacity {
                    enabled: !Motion.reduced
                    NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
                }

                Flickable {
                    id: lastScanChips
                    objectName: "largeFiles.lastScan.chips"
                    x: 24
                    y: 8
                    width: parent.width - 48
                    height: 34
                    contentWidth: lastScanChipRow.implicitWidth
                    contentHeight: height
                    interactive: false
                    clip: true
                    opacity: 0.55
                    enabled: false
                    Accessible.role: Accessible.StaticText
                    // qmllint disable type
                    Accessible.name: files.lastScanChips.map(chip => chip.title + " " + chip.count).join(", ")
                    // qmllint enable type
                    Row {
                        id: lastScanChipRow
                        height: parent.height
                        spacing: 4
                        Repeater {
                            model: files.lastScanChips
                            delegate: FilterChip {
                                required property var modelData
                                required property int index
                                objectName: "largeFiles.lastScan.chip." + index
                                anchors.verticalCenter: parent.verticalCenter
                                label: modelData.title
                                leadingSystemImage: modelData.symbol
                                count: modelData.count
                                isSelected: modelData.isSelected
                                tier: FilterChipTier.Neutral
                            }
                        }
                    }
                }

                Item {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: lastScanChips.bottom
                    anchors.bottom: parent.bottom
                    anchors.topMargin: 12

                    Column {
                        objectName: "largeFiles.lastScan.rows"
                        x: 24
                        width: parent.width - 48
                        spacing: 6
                        opacity: 0.4
                        Accessible.ignored: true
                        Repeater {
                            model: files.lastScanRowWidths
                            delegate: LargeFileSkeletonRow {
                                required property var modelData
                                width: parent.width
                                titleWidth: modelData
                            }
                        }
                    }

                    Rectangle {
                        objectName: "largeFiles.lastScan.capsule"
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: Math.max(0, Math.min(parent.height / 2 - height, 120))
                        implicitWidth: capsuleRow.implicitWidth + 36
                        implicitHeight: capsuleRow.implicitHeight + 24
                        radius: height / 2
                        color: AppColors.surfaceRaised
                        border.width: 0.5
                        border.color: AppColors.borderStrong
                        Accessible.role: Accessible.StaticText
                        Accessible.name: files.lastScanTitle + ", " + files.lastScanSubtitle

                        Row {
                            id: capsuleRow
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 12
                            Item {
                                width: 24
                                height: 24
                                anchors.verticalCenter: parent.verticalCenter
                                Symbol {
                                    anchors.centerIn: parent
                                    visible: files.lastScanShowsClock
                                    systemImage: "clock.arrow.circlepath"
                                    size: 14
                                    color: AppColors.textTertiary
                                }
                                Basic.BusyIndicator {
                                    objectName: "largeFiles.lastScan.spinner"
                                    anchors.centerIn: parent
                                    // The style pads by 6 on every side, which left 6 of these
                                    // 18 points for the dots: too small to draw any.
                                    padding: 0
                                    // The style's dots take this colour; its own grey is lost on
                                    // the dark capsule.
                                    palette.dark: AppColors.textSecondary
                                    implicitWidth: 18
                                    implicitHeight: 18
                                    visible: !files.lastScanShowsClock
                                    running: !files.lastScanShowsClock && lastScanGlass.shows && Window.visibility !== Window.Minimized
                                }
                            }
                            Column {
                                spacing: 2
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    objectName: "largeFiles.lastScan.title"
                                    text: files.lastScanTitle
                                    font: AppStyle.headline
                                    color: AppColors.textPrimary
                                }
                                Text {
                                    objectName: "largeFiles.lastScan.subtitle"
                                    text: files.lastScanSubtitle
                                    font: AppStyle.numbers(AppStyle.metadata)
                                    color: AppColors.textSecondary
                                }
                            }
                        }
                    }
                }
            }

            // After a scan that listed nothing: why, and what to try.
            Flickable {
                objectName: "largeFiles.emptyState"
                anchors.fill: parent
                visible: files.contentState === LargeFilesViewModel.Empty
                contentHeight: Math.max(height, emptyColumn.implicitHeight + 48)
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ColumnLayout {
                    id: emptyColumn
                    width: parent.width
                    y: Math.max(24, (parent.height - implicitHeight) / 2)
                    spacing: 16
                    ColumnLayout {
                        spacing: 12
                        Layout.alignment: Qt.AlignHCenter
                        Symbol {
                            systemImage: files.emptySymbol
                            size: 38
                            color: files.emptyIsIncomplete ? AppColors.statusCheckText : AppColors.textSecondary
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Text {
                            objectName: "largeFiles.emptyTitle"
                            text: files.emptyTitle
                            font: AppStyle.weight(AppStyle.sectionTitle, Font.Normal)
                            color: AppColors.textPrimary
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Text {
                            objectName: "largeFiles.emptyHint"
                            visible: files.emptyHint !== ""
                            text: files.emptyHint
                            font: AppStyle.body
                            color: AppColors.textSecondary
                            Layout.alignment: Qt.AlignHCenter
                        }
                        AppButton {
                            objectName: "largeFiles.tryLower"
                            visible: files.tryLowerTitle !== ""
                            text: files.tryLowerTitle
                            size: ButtonSize.Small
                            onClicked: files.tryLowerThreshold()
                            Layout.alignment: Qt.AlignHCenter
                        }
                    }
                    LargeFileScanSummaryCard {
                        objectName: "largeFiles.emptySummaryCard"
                        visible: files.emptyCardUnreadable.length > 0 || files.emptyCardCloudRows.length > 0
                        unreadable: files.emptyCardUnreadable
                        cloudRows: files.emptyCardCloudRows
                        Layout.preferredWidth: Math.min(540, emptyColumn.width - 48)
                        Layout.alignment: Qt.AlignHCenter
                    }
                }
            }

            ColumnLayout {
                objectName: "largeFiles.filteredEmpty"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: files.contentState === LargeFilesViewModel.FilteredEmpty
                spacing: 4
                Text {
                    text: Strings.localized("Nothing here.")
                    font: AppStyle.headline
                    color: AppColors.textPrimary
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    objectName: "largeFiles.filteredEmptyMessage"
                    text: files.filteredEmptyMessage
                    font: AppStyle.body
                    color: AppColors.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                AppButton {
                    objectName: "largeFiles.clearSearch"
                    visible: files.showsClearSearch
                    text: Strings.localized("Clear Search")
                    size: ButtonSize.Small
                    onClicked: files.clearSearch()
                    Layout.topMargin: 4
                    Layout.alignment: Qt.AlignHCenter
                }
                // The way to the copies the size filter hides.
                AppButton {
                    objectName: "largeFiles.showSmallerCopies"
                    visible: files.sizeFilterHidesCopies && files.tryLowerTitle !== ""
                    text: files.tryLowerTitle
                    size: ButtonSize.Small
                    onClicked: files.tryLowerThreshold()
                    Layout.topMargin: 4
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            CleaningOverlay {
                objectName: "largeFiles.cleaningOverlay"
                anchors.fill: parent
                visible: files.showsCleaningOverlay
                message: Strings.localized("Cleaning…")
            }
        }
    }
}
