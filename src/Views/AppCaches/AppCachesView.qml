import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The application-caches tab: safety chips, the select-all row with the
// sort menu, and the list of live and last-scan findings, or what stands in
// for it (an invisible area while scanning, the empty states). While a
// cleanup runs the list is veiled. Everything it shows comes from its view
// model; the host gives the store and whether a junk scan runs.
Rectangle {
    id: view

    // The application's KestroStore.
    property QtObject store
    property bool isLoading: false
    readonly property AppCachesViewModel viewModel: caches

    objectName: "appCachesView"
    color: AppColors.surfaceBase

    AppCachesViewModel {
        id: caches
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
            filter: caches.filter
            counts: ({ all: caches.allCount, safe: caches.safeCount, checkFirst: caches.checkFirstCount })
            onPicked: rawValue => caches.selectFilter(rawValue)
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            Layout.leftMargin: 24
            Layout.rightMargin: 24
        }

        ScanTabSelectAllRow {
            id: selectAllRow
            Layout.fillWidth: true

            SafeFirstSelectAllControl {
                id: selectAll
                title: caches.selectAllTitle
                selectionState: caches.selectAllState
                isEnabled: caches.selectAllEnabled
                linkTitle: caches.checkFirstLinkTitle
                onToggled: caches.toggleSelectAll()
                onLinkClicked: caches.selectCheckFirstItems()
            }
            Item {
                width: Math.max(0, selectAllRow.width - selectAllRow.insets.leading - selectAllRow.insets.trailing
                                - selectAll.width - sortMenu.width - 16)
                height: 1
            }
            AppSortMenu {
                id: sortMenu
                objectName: "sortMenu"
                selection: caches.sort
                onSelected: option => caches.selectSort(option)
            }
        }

        Item {
            objectName: "scanListStack"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "resultsList"
                anchors.fill: parent
                visible: caches.contentState === AppCachesViewModel.List
                clip: true
                model: caches.rows
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                Basic.ScrollBar.vertical: Basic.ScrollBar {}

                delegate: Item {
                    id: slot

                    required property int index
                    required property string rowID
                    required property string title
                    required property string explanation
                    required property string formattedSize
                    required property string safetyLevel
                    required property bool isSelected
                    required property bool isFromLastScan
                    required property bool isMetadataPending
                    required property string detailCaption
                    required property int reinstallBadge
                    required property bool showsUncommittedChanges
                    required property bool isUserOverride
                    required property var iconSource

                    // How far below its place the row still is while it
                    // arrives (the list's insertion moves it).
                    property real arrivalOffset: 0

                    width: ListView.view.width
                    implicitHeight: resultRow.implicitHeight + 8
                    transform: Translate { y: slot.arrivalOffset }
                    // A row put aside for reuse while its arrival, removal
                    // or move still ran is left drawn where it was (the list
                    // hides only a row whose transition is over): it hides
                    // itself until it comes back.
                    ListView.onPooled: slot.visible = false
                    // A row that slid out comes back from the pool for
                    // another finding: undo what the removal moved.
                    ListView.onReused: {
                        slot.visible = true
                        slot.x = 0
                        slot.opacity = 1
                        slot.scale = 1
                        slot.arrivalOffset = 0
                    }

                    ScanResultRow {
                        id: resultRow
                        objectName: "resultRow." + slot.rowID
                        x: 16
                        y: 4
                        width: slot.width - 32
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
                        canResetToAutomatic: !slot.isFromLastScan
                        isMetadataPending: slot.isMetadataPending
                        isFromLastScan: slot.isFromLastScan
                        // The list creates its rows from this component,
                        // which reach the view model by its id.
                        // qmllint disable unqualified
                        menuEntries: function () { return caches.menuEntries(slot.index) }
                        onToggled: caches.toggleRow(slot.index)
                        onResetToAutomatic: caches.resetRowToAutomatic(slot.index)
                        onMenuEntryChosen: path => caches.triggerMenuEntry(slot.index, path)
                        // qmllint enable unqualified
                    }
                }
                footer: ScanListBottomSpacer {}

                add: ScanRowInsertion {}
                remove: Transition {
                    ParallelAnimation {
                        NumberAnimation { property: "opacity"; to: 0; duration: Motion.reduced ? 200 : 220; easing.type: Easing.InOutQuad }
                        NumberAnimation { property: "x"; to: Motion.reduced ? 0 : list.width * 0.3; duration: 220; easing.type: Easing.InOutQuad }
                    }
                }
                // A row still arriving when another change moves it ends its
                // arrival here, or it would stay as faint and as low as the
                // interruption left it.
                displaced: Transition {
                    NumberAnimation { properties: "x,y"; duration: Motion.reduced ? 0 : 280; easing.type: Easing.OutQuad }
                    NumberAnimation { properties: "opacity,scale"; to: 1; duration: Motion.reduced ? 0 : 280 }
                    NumberAnimation { property: "arrivalOffset"; to: 0; duration: Motion.reduced ? 0 : 280 }
                }

                Connections {
                    target: caches
                    function onScrollToRowRequested(row: int) { list.positionViewAtIndex(row, ListView.Beginning) }
                }
            }

            Item {
                objectName: "scanningPlaceholder"
                anchors.fill: parent
                visible: caches.contentState === AppCachesViewModel.Scanning
                Accessible.role: Accessible.StaticText
                Accessible.name: Strings.localized("Scanning app caches")
            }

            ColumnLayout {
                objectName: "emptyState"
                anchors.centerIn: parent
                visible: caches.contentState === AppCachesViewModel.Empty
                spacing: 12
                // A drive with a checkmark badge. The icon font has the drive
                // but no badged form, so the badge sits on the drive's corner,
                // cut out of the page by a ring of the page's colour.
                Item {
                    objectName: "emptySymbol"
                    implicitWidth: drive.implicitWidth
                    implicitHeight: drive.implicitHeight
                    Layout.alignment: Qt.AlignHCenter
                    Symbol {
                        id: drive
                        objectName: "emptySymbol.drive"
                        systemImage: "externaldrive"
                        size: 38
                        color: AppColors.textSecondary
                    }
                    Rectangle {
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.rightMargin: -4
                        anchors.bottomMargin: 2
                        width: badge.implicitWidth + 4
                        height: width
                        radius: width / 2
                        color: AppColors.surfaceBase
                        Symbol {
                            id: badge
                            objectName: "emptySymbol.badge"
                            anchors.centerIn: parent
                            systemImage: "checkmark.circle.fill"
                            size: 15
                            color: AppColors.textSecondary
                        }
                    }
                }
                Text {
                    objectName: "emptyTitle"
                    text: caches.emptyTitle
                    font: AppStyle.weight(AppStyle.sectionTitle, Font.Normal)
                    color: AppColors.textPrimary
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    objectName: "emptyMessage"
                    text: caches.emptyMessage
                    font: AppStyle.body
                    color: AppColors.textSecondary
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            ColumnLayout {
                objectName: "emptyFilterState"
                anchors.centerIn: parent
                visible: caches.contentState === AppCachesViewModel.EmptyFilter
                spacing: 4
                Text {
                    text: caches.emptyTitle
                    font: AppStyle.headline
                    color: AppColors.textPrimary
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    text: caches.emptyMessage
                    font: AppStyle.body
                    color: AppColors.textSecondary
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            CleaningOverlay {
                objectName: "cleaningOverlay"
                anchors.fill: parent
                visible: caches.showsCleaningOverlay
                message: Strings.localized("Cleaning…")
            }
        }
    }
}
