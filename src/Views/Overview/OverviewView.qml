import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The overview page: the scan hero (or, storage-first, the storage
// analyzer), the five category rows, the storage map and summary, the
// drives slot, the rest of the disk and the footnotes, in one scrolling
// column over the page's gradient. The view model decides; this lays out.
Item {
    id: page

    required property QtObject store
    required property QtObject diskStore
    required property QtObject trashStore
    property bool storageFirst: false

    readonly property alias viewModel: overviewModel
    readonly property alias drivesModel: drivesModel

    objectName: "overviewView"

    // The stores' C++ types are not registered with QML.
    // qmllint disable
    OverviewViewModel {
        id: overviewModel
        store: page.store
        diskStore: page.diskStore
        trashStore: page.trashStore
        storageFirst: page.storageFirst
    }
    // qmllint enable
    // The drives card's state lives with the page: a move to a drive's
    // Trash outlasts the section that started it.
    OverviewDrivesViewModel {
        id: drivesModel
    }

    readonly property var windowGradient: AppColors.vizUvodWindowGradient
    Rectangle {
        id: pageBackground
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: page.windowGradient.stops[0].color }
            GradientStop { position: 1; color: page.windowGradient.stops[page.windowGradient.stops.length - 1].color }
        }
    }

    Basic.ScrollView {
        id: scroll
        objectName: "overview.scroll"
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        Column {
            id: column
            x: 24
            width: scroll.availableWidth - 48
            spacing: 24
            bottomPadding: 24

            Repeater {
                model: overviewModel.sections
                Loader {
                    required property string modelData
                    objectName: "overview.section." + modelData
                    // qmllint disable unqualified
                    width: column.width
                    // qmllint enable unqualified
                    sourceComponent: ({
                        // qmllint disable unqualified
                        "scanHero": scanHero,
                        // qmllint enable unqualified
                        "categories": categories,
                        "storageMap": storageMap,
                        "storageHero": storageHero,
                        "storageAnalyzer": storageAnalyzer,
                        "drives": drives,
                        "restOfDisk": restOfDisk,
                        "systemData": systemData,
                        "footnotes": footnotes
                    })[modelData]
                }
            }
        }
    }

    // Tab onto a control below the fold brings it into view.
    FocusFollower {
        // A scroll view's content item is its Flickable.
        // qmllint disable
        flickable: scroll.contentItem
        // qmllint enable
    }

    WindowArrival { onArrived: overviewModel.refreshReadings() }
    Connections {
        target: Qt.application
        function onStateChanged() {
            // qmllint disable type
            if (Qt.application.state === Qt.ApplicationActive)
            // qmllint enable type
                overviewModel.refreshReadings();
        }
    }

    // The sections read the page's objects from the enclosing file.
    // qmllint disable unqualified
    Component {
        id: scanHero
        OverviewScanHero {
            viewModel: overviewModel
        }
    }
    Component {
        id: categories
        Column {
            spacing: 10
            Text {
                text: Strings.localized("Scan results")
                font.pixelSize: 22
                font.bold: true
                color: AppColors.textPrimary
                Accessible.role: Accessible.Heading
            }
            Repeater {
                model: page.viewModel.rows
                OverviewCard {
                    id: rowCard
                    backdrop: pageBackground
                    required property int index
                    required property var model
                    width: parent.width
                    height: categoryRow.implicitHeight
                    OverviewCategoryRow {
                        id: categoryRow
                        anchors.fill: parent
                        index: rowCard.index
                        category: rowCard.model.category
                        name: rowCard.model.name
                        symbol: rowCard.model.symbol
                        tileColor: rowCard.model.tileColor
                        status: rowCard.model.status
                        isShimmering: rowCard.model.isShimmering
                        showsReviewBadge: rowCard.model.showsReviewBadge
                        trailing: rowCard.model.trailing
                        shareText: rowCard.model.shareText
                        sizeText: rowCard.model.sizeText
                        isSizeSecondary: rowCard.model.isSizeSecondary
                        help: rowCard.model.help
                        note: rowCard.model.note
                        accessibleName: rowCard.model.accessibleName
                        emphasized: page.viewModel.selection.highlightedID === category
                                    || (page.viewModel.selection.highlightedID === ""
                                        && page.viewModel.selection.selectedStorageID === category)
                        onOpen: page.viewModel.openCategory(index)
                        onScan: page.viewModel.scanCategory(index)
                        onChangeFilter: page.viewModel.changeLargeFileFilter()
                    }
                }
            }
        }
    }
    Component {
        id: storageMap
        OverviewStorageMap {
            viewModel: overviewModel
        }
    }
    Component {
        id: storageHero
        OverviewStorageSummary {
            viewModel: overviewModel
        }
    }
    Component {
        id: storageAnalyzer
        OverviewStorageAnalyzer {
            viewModel: overviewModel
        }
    }
    Component {
        id: drives
        OverviewDrivesView {
            viewModel: drivesModel
        }
    }
    Component {
        id: restOfDisk
        OverviewCard {
            objectName: "overview.restOfDisk"
            backdrop: pageBackground
            height: restColumn.implicitHeight
            Column {
                id: restColumn
                width: parent.width
                // The everything-else row; the disk map makes it a door to
                // its own page.
                Loader {
                    objectName: "overview.everythingElseSlot"
                    width: parent.width
                    sourceComponent: OverviewEverythingElseRow {
                        store: page.store
                        diskStore: page.diskStore
                        emphasized: overviewModel.selection.highlightedID === "everythingElse"
                                    || (overviewModel.selection.highlightedID === ""
                                        && overviewModel.selection.selectedStorageID === "everythingElse")
                    }
                }
                InsetCardDivider {
                    width: parent.width
                }
                OverviewPlainRow {
                    objectName: "overview.free"
                    width: parent.width
                    // qmllint disable type
                    tileColor: AppColors.chart.freeSpace
                    // qmllint enable type
                    title: Strings.localized("Free")
                    detail: Strings.localized("Available for new files")
                    shareText: overviewModel.freeShareText
                    sizeText: overviewModel.freeSizeText
                    emphasized: overviewModel.selection.highlightedID === "free"
                                || (overviewModel.selection.highlightedID === "" && overviewModel.selection.selectedStorageID === "free")
                }
            }
        }
    }
    Component {
        id: systemData
        // What hides in System Data; shows once one of its rows does.
        Column {
            objectName: "overview.systemData"
            spacing: 8
            // qmllint disable type
            visible: systemDataRows.item !== null && systemDataRows.item.visible
            // qmllint enable type
            height: visible ? implicitHeight : 0
            Text {
                leftPadding: 4
                text: Strings.localized("Hidden in System Data")
                font: AppStyle.headline
                color: AppColors.textSecondary
                Accessible.role: Accessible.Heading
            }
            OverviewCard {
                width: parent.width
                height: systemDataRows.height
                backdrop: pageBackground
                Loader {
                    id: systemDataRows
                    objectName: "overview.systemDataSlot"
                    width: parent.width
                    sourceComponent: Column {
                        // Shows while one of its rows does.
                        visible: snapshotRow.visible || modelsRow.active
                        OverviewSnapshotRow {
                            id: snapshotRow
                            width: parent.width
                            visible: model.isShown
                            height: visible ? implicitHeight : 0
                            model: overviewModel.snapshotRow
                        }
                        // The models row, its divider and its tasks exist
                        // only while the models matter on this machine.
                        Loader {
                            id: modelsRow
                            objectName: "overview.modelsRowSlot"
                            width: parent.width
                            active: overviewModel.modelsRow.isShown
                            sourceComponent: Column {
                                InsetCardDivider {
                                    width: parent.width
                                    visible: snapshotRow.visible
                                }
                                OverviewModelsRow {
                                    width: parent.width
                                    model: overviewModel.modelsRow
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Component {
        id: footnotes
        Column {
            objectName: "overview.footnotes"
            spacing: 4
            visible: overviewModel.trashFootnote !== "" || overviewModel.scheduleFootnote !== ""
            height: visible ? implicitHeight : 0
            Repeater {
                model: [page.viewModel.trashFootnote, page.viewModel.scheduleFootnote].filter(line => line !== "")
                Text {
                    required property string modelData
                    width: parent.width
                    text: modelData
                    font: AppStyle.metadata
                    color: AppColors.textTertiary
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
    // qmllint enable unqualified
}
