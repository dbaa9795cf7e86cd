import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The developer tools tab: safety chips, the select-all row with the sort
// menu, and one list of the tool rows, the simulator and runtime sections
// and the project cards with their artefact rows; or what stands in for
// the list. While a cleanup runs the list is veiled. Everything it shows
// comes from its view model; the host gives the store and whether a scan
// that feeds the tab runs.
Rectangle {
    id: view

    // The application's KestroStore.
    property QtObject store
    property bool isLoading: false
    readonly property DevToolsViewModel viewModel: devTools

    objectName: "devToolsView"
    color: AppColors.surfaceBase

    DevToolsViewModel {
        id: devTools
        // The store's type comes from the application's libraries, not
        // from this module, so qmllint cannot know it.
        // qmllint disable type
        store: view.store
        // qmllint enable type
        isLoading: view.isLoading
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SafetyFilterChipRow {
            objectName: "safetyChips"
            visible: devTools.showsHeaderRows
            filter: devTools.filter
            counts: ({ all: devTools.allCount, safe: devTools.safeCount, checkFirst: devTools.checkFirstCount })
            onPicked: rawValue => devTools.selectFilter(rawValue)
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            Layout.leftMargin: 24
            Layout.rightMargin: 24
        }

        ScanTabSelectAllRow {
            id: selectAllRow
            visible: devTools.showsHeaderRows
            Layout.fillWidth: true

            SafeFirstSelectAllControl {
                id: selectAll
                title: devTools.selectAllTitle
                selectionState: devTools.selectAllState
                isEnabled: devTools.selectAllEnabled
                linkTitle: devTools.checkFirstLinkTitle
                onToggled: devTools.toggleSelectAll()
                onLinkClicked: devTools.selectCheckFirstItems()
            }
            Item {
                width: Math.max(0, selectAllRow.width - selectAllRow.insets.leading - selectAllRow.insets.trailing
                                - selectAll.width - sortMenu.width - 16)
                height: 1
            }
            AppSortMenu {
                id: sortMenu
                objectName: "sortMenu"
                selection: devTools.sort
                onSelected: option => devTools.selectSort(option)
            }
        }

        Item {
            objectName: "scanListStack"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "developerList"
                anchors.fill: parent
                visible: devTools.contentState === DevToolsViewModel.List
                clip: true
                model: devTools.rows
                boundsBehavior: Flickable.StopAtBounds
                Basic.ScrollBar.vertical: Basic.ScrollBar {}

                delegate: Item {
                    id: slot

                    required property int index
                    required property string rowKey
                    required property string kind
                    required property string findingID
                    required property string title
                    required property string explanation
                    required property string formattedSize
                    required property string safetyLevel
                    required property bool isSelected
                    required property int selectState
                    required property bool isFromLastScan
                    required property bool isMetadataPending
                    required property string detailCaption
                    required property int reinstallBadge
                    required property bool showsUncommittedChanges
                    required property bool isUserOverride
                    required property bool canReset
                    required property bool isEnabled
                    required property bool isExpanded
                    required property bool allowsBulkSelection
                    required property string summary
                    required property int topMargin
                    required property int placeholderWidth
                    required property bool showsPermanentNotice
                    required property string searchStatus
                    required property var iconSource
                    required property string iconLabel
                    required property bool isLastInCard

                    // How far below its place the row still is while it
                    // arrives (the list's insertion moves it).
                    property real arrivalOffset: 0

                    readonly property bool isFindingRow: kind === "tool" || kind === "simulator"
                                                         || kind === "runningSimulator" || kind === "runtime"

                    width: ListView.view.width
                    implicitHeight: loader.implicitHeight
                    transform: Translate { y: slot.arrivalOffset }

                    Loader {
                        id: loader
                        width: slot.width
                        sourceComponent: slot.kind === "header" ? headerRow
                                       : slot.isFindingRow ? findingRow
                                       : slot.kind === "projectCard" ? cardRow
                                       : slot.kind === "artifact" ? artifactRow
                                       : slot.kind === "placeholder" ? placeholderRow
                                       : spacerRow
                    }

                    // The row pieces reach the delegate and the view model by
                    // id: they are made by the Loader, in this delegate's context.
                    // qmllint disable unqualified
                    Component {
                        id: headerRow
                        Item {
                            objectName: "sectionHeader." + slot.findingID
                            implicitHeight: slot.topMargin + headerLine.implicitHeight + 4
                            RowLayout {
                                id: headerLine
                                x: 16
                                y: slot.topMargin
                                width: parent.width - 32
                                spacing: 12
                                Text {
                                    objectName: "sectionHeader." + slot.findingID + ".title"
                                    text: slot.title
                                    font: AppStyle.metadataEmphasis
                                    color: AppColors.textSecondary
                                }
                                Item { Layout.fillWidth: true; Layout.minimumWidth: 12; implicitHeight: 1 }
                                Text {
                                    visible: slot.showsPermanentNotice
                                    text: Strings.localized("Deleted permanently, not moved to the Trash")
                                    font: AppStyle.metadata
                                    color: AppColors.textTertiary
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                RowLayout {
                                    objectName: "projectSearchStatus"
                                    visible: slot.searchStatus !== ""
                                    spacing: 6
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: slot.searchStatus
                                    Basic.BusyIndicator {
                                        running: parent.visible && Window.visibility !== Window.Minimized
                                        implicitWidth: 14
                                        implicitHeight: 14
                                        padding: 0
                                    }
                                    Text {
                                        objectName: "projectSearchStatus.text"
                                        text: slot.searchStatus
                                        font: AppStyle.numbers(AppStyle.metadata)
                                        color: AppColors.textSecondary
                                        maximumLineCount: 1
                                    }
                                }
                            }
                        }
                    }

                    Component {
                        id: findingRow
                        Item {
                            implicitHeight: resultRow.implicitHeight + 8
                            ScanResultRow {
                                id: resultRow
                                objectName: slot.kind + "Row." + slot.findingID
                                x: 16
                                y: 4
                                width: parent.width - 32
                                enabled: slot.isEnabled
                                opacity: slot.isEnabled ? 1 : 0.45
                                isSelected: slot.isSelected
                                primaryLabel: slot.title
                                explanation: slot.explanation
                                formattedSize: slot.formattedSize
                                safetyLevel: slot.safetyLevel
                                brandIcon: slot.iconSource
                                detailCaption: slot.detailCaption
                                reinstallBadge: slot.reinstallBadge
                                showUncommittedRepoChanges: slot.showsUncommittedChanges
                                isUserOverride: slot.isUserOverride
                                canResetToAutomatic: slot.canReset
                                allowsBulkSelection: slot.allowsBulkSelection
                                isMetadataPending: slot.isMetadataPending
                                isFromLastScan: slot.isFromLastScan
                                usesCompactExplanation: slot.kind !== "tool"
                                menuEntries: function () { return devTools.menuEntries(slot.index) }
                                onToggled: devTools.toggleRow(slot.index)
                                onResetToAutomatic: devTools.resetRowToAutomatic(slot.index)
                                onMenuEntryChosen: path => devTools.triggerMenuEntry(slot.index, path)
                            }
                        }
                    }

                    Component {
                        id: cardRow
                        Item {
                            // An expanded card runs on under its artefact rows.
                            implicitHeight: card.implicitHeight + (slot.isExpanded ? 4 : 8)
                            Rectangle {
                                x: 16
                                y: 4
                                width: parent.width - 32
                                height: parent.height - (slot.isExpanded ? 4 : 8)
                                radius: 14
                                color: AppColors.fillSecondary
                                Rectangle {
                                    visible: slot.isExpanded
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                    height: parent.radius
                                    color: parent.color
                                }
                            }
                            ProjectGroupCard {
                                id: card
                                objectName: "projectCard." + slot.findingID
                                x: 16
                                y: 4
                                width: parent.width - 32
                                name: slot.title
                                summary: slot.summary
                                formattedSize: slot.formattedSize
                                safetyLevel: slot.safetyLevel
                                selectState: slot.selectState
                                isExpanded: slot.isExpanded
                                isFromLastScan: slot.isFromLastScan
                                iconSource: slot.iconSource
                                iconLabel: slot.iconLabel
                                menuEntries: function () { return devTools.menuEntries(slot.index) }
                                onToggled: devTools.toggleRow(slot.index)
                                onExpandToggled: list.toggleCard(slot.index)
                                onMenuEntryChosen: path => devTools.triggerMenuEntry(slot.index, path)
                            }
                        }
                    }

                    Component {
                        id: artifactRow
                        Item {
                            implicitHeight: artifactLine.implicitHeight + (slot.isLastInCard ? 12 : 0)
                            Rectangle {
                                x: 16
                                width: parent.width - 32
                                height: parent.height - (slot.isLastInCard ? 4 : 0)
                                radius: slot.isLastInCard ? 14 : 0
                                color: AppColors.fillSecondary
                                Rectangle {
                                    visible: slot.isLastInCard
                                    width: parent.width
                                    height: parent.radius
                                    color: parent.color
                                }
                            }
                            ScanResultRow {
                                id: artifactLine
                                objectName: "artifactRow." + slot.findingID
                                x: 16 + 36
                                width: parent.width - 32 - 36 - 8
                                isSelected: slot.isSelected
                                primaryLabel: slot.title
                                explanation: slot.explanation
                                formattedSize: slot.formattedSize
                                safetyLevel: slot.safetyLevel
                                showUncommittedRepoChanges: slot.showsUncommittedChanges
                                isUserOverride: slot.isUserOverride
                                canResetToAutomatic: true
                                showsBulkCheckbox: false
                                showsCardChrome: false
                                showsLeadingIcon: false
                                isMetadataPending: slot.isMetadataPending
                                menuEntries: function () { return devTools.menuEntries(slot.index) }
                                onToggled: devTools.toggleRow(slot.index)
                                onResetToAutomatic: devTools.resetRowToAutomatic(slot.index)
                                onMenuEntryChosen: path => devTools.triggerMenuEntry(slot.index, path)
                            }
                        }
                    }

                    Component {
                        id: placeholderRow
                        Item {
                            implicitHeight: skeletonCard.implicitHeight + 8
                            ProjectGroupSkeletonCard {
                                id: skeletonCard
                                objectName: "projectPlaceholder." + slot.placeholderWidth
                                x: 16
                                y: 4
                                width: parent.width - 32
                                titleWidth: slot.placeholderWidth
                            }
                        }
                    }

                    Component {
                        id: spacerRow
                        ScanListBottomSpacer {}
                    }
                    // qmllint enable unqualified
                }

                // Opening or closing a card fades its artefact rows and moves
                // the rows below on the quicker expansion spring; rows a scan
                // adds rise in and push the rest on the insertion spring.
                // Set while a card's change plays.
                property bool isExpanding: false
                readonly property real moveResponse: isExpanding ? 0.28 : 0.34

                function toggleCard(row: int) {
                    isExpanding = true
                    expansionSettle.restart()
                    devTools.toggleExpanded(row)
                }

                Timer {
                    id: expansionSettle
                    interval: 600
                    onTriggered: list.isExpanding = false
                }

                readonly property Transition rowArrival: ScanRowInsertion {}
                readonly property Transition cardRowsIn: Transition {
                    SpringNumberAnimation { property: "opacity"; from: 0; to: 1; response: 0.28; dampingFraction: 0.86 }
                }
                readonly property Transition cardRowsOut: Transition {
                    SpringNumberAnimation { property: "opacity"; to: 0; response: 0.28; dampingFraction: 0.86 }
                }
                readonly property Transition rowRemoval: Transition {
                    ParallelAnimation {
                        NumberAnimation { property: "opacity"; to: 0; duration: Motion.reduced ? 200 : 220; easing.type: Easing.InOutQuad }
                        NumberAnimation { property: "x"; to: Motion.reduced ? 0 : list.width * 0.3; duration: 220; easing.type: Easing.InOutQuad }
                    }
                }

                add: isExpanding ? cardRowsIn : rowArrival
                remove: isExpanding ? cardRowsOut : rowRemoval
                // A row still arriving when another arrival moves it ends its
                // arrival here, or it would stay where the interruption left it.
                displaced: Transition {
                    SpringNumberAnimation { properties: "x,y"; response: list.moveResponse; dampingFraction: 0.86 }
                    NumberAnimation { properties: "opacity,scale"; to: 1; duration: 200 }
                    NumberAnimation { property: "arrivalOffset"; to: 0; duration: 200 }
                }

                Connections {
                    target: devTools
                    function onScrollToRowRequested(row: int) { list.positionViewAtIndex(row, ListView.Beginning) }
                }
            }

            ScanStatusPlaceholder {
                objectName: "devToolsScanStatus"
                anchors.fill: parent
                visible: devTools.contentState === DevToolsViewModel.ScanStatus
                // qmllint disable type
                store: view.store
                // qmllint enable type
                copy: "devTools"
                isScanning: view.isLoading
            }

            ColumnLayout {
                objectName: "emptyState"
                anchors.centerIn: parent
                visible: devTools.contentState === DevToolsViewModel.NoData
                spacing: 8
                Text {
                    objectName: "emptyTitle"
                    text: devTools.emptyTitle
                    font: AppStyle.headline
                    color: AppColors.textPrimary
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    objectName: "emptyMessage"
                    text: devTools.emptyMessage
                    font: AppStyle.body
                    color: AppColors.textSecondary
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            ColumnLayout {
                objectName: "emptyFilterState"
                anchors.centerIn: parent
                visible: devTools.contentState === DevToolsViewModel.EmptyFilter
                spacing: 4
                Text {
                    text: devTools.emptyTitle
                    font: AppStyle.headline
                    color: AppColors.textPrimary
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    text: devTools.emptyMessage
                    font: AppStyle.body
                    color: AppColors.textSecondary
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            CleaningOverlay {
                objectName: "cleaningOverlay"
                anchors.fill: parent
                visible: devTools.showsCleaningOverlay
                message: Strings.localized("Cleaning…")
            }
        }
    }
}
