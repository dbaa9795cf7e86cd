pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The review of leftovers of apps that are gone, in one of two kinds: the
// leftovers ticked in the Leftovers section, or those of one app the user
// trashed elsewhere (with its icon and name above the list). The rows are
// the sheet's own copy of the plan; the footer hands it back.
WindowSheet {
    id: sheet

    // The central store; the plan of the sheet's kind is read from it.
    property QtObject store: null
    property int kind: LeftoverSheetModel.Orphans
    readonly property LeftoverSheetModel viewModel: LeftoverSheetModel {
        kind: sheet.kind
        // qmllint disable type
        store: sheet.store
        // qmllint enable type
    }
    readonly property string namePrefix: sheet.kind === LeftoverSheetModel.Orphans ? "orphanReview"
                                                                                   : "removedAppLeftovers"

    objectName: namePrefix
    surface: AppColors.fileCleanupSurface
    onKeyPressed: event => footer.handleKey(event)

    Item {
        implicitWidth: 600
        implicitHeight: sheet.viewModel.minimumHeight

        ColumnLayout {
            x: 24
            y: 24
            width: parent.width - 48
            height: parent.height - 48
            spacing: 16

            RowLayout {
                spacing: 16
                Layout.fillWidth: true

                Item {
                    visible: sheet.kind === LeftoverSheetModel.RemovedApp
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    Layout.alignment: Qt.AlignTop
                    Accessible.ignored: true
                    Symbol {
                        anchors.centerIn: parent
                        visible: sheet.viewModel.trashedBundlePath === ""
                        systemImage: "app.dashed"
                        size: 36
                        color: AppColors.textTertiary
                    }
                    InstalledAppIcon {
                        objectName: sheet.namePrefix + ".icon"
                        anchors.fill: parent
                        bundlePath: sheet.viewModel.trashedBundlePath
                        showsGenericIcon: true
                    }
                }
                ColumnLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    Text {
                        objectName: sheet.namePrefix + ".title"
                        text: sheet.viewModel.title
                        font: AppStyle.pageTitle
                        color: AppColors.textPrimary
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: sheet.namePrefix + ".intro"
                        text: sheet.viewModel.intro
                        font: AppStyle.callout
                        color: AppColors.textSecondary
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }

            Basic.ScrollView {
                id: scroll
                objectName: sheet.namePrefix + ".list"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: sheet.viewModel.listMinimumHeight
                clip: true
                contentWidth: availableWidth

                Column {
                    id: rowsColumn
                    width: scroll.availableWidth
                    spacing: 6
                    topPadding: 2
                    bottomPadding: 2
                    Repeater {
                        model: sheet.viewModel.items
                        delegate: UninstallItemRow {
                            id: itemRow
                            required property var modelData
                            required property int index
                            objectName: sheet.namePrefix + ".item." + index
                            width: rowsColumn.width
                            title: modelData.title
                            location: modelData.location
                            symbol: modelData.symbol
                            sizeText: modelData.sizeText
                            evidenceNote: modelData.evidenceNote
                            isSelected: modelData.isSelected
                            onToggled: sheet.viewModel.toggleItem(itemRow.index)
                        }
                    }
                }
            }

            RemovalSheetFooter {
                id: footer
                namePrefix: sheet.namePrefix
                sizeLine: sheet.viewModel.sizeLine
                cancelTitle: sheet.viewModel.cancelTitle
                confirmTitle: sheet.viewModel.confirmTitle
                itemCount: sheet.viewModel.selectedCount
                Layout.fillWidth: true
                onCancelRequested: sheet.viewModel.cancel()
                onConfirmRequested: sheet.viewModel.confirm()
            }
        }
    }
}
