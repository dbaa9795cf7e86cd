pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The Leftovers section: "Select All" and the sort menu, then the leftovers
// of apps that are gone under a header per reason they matched. Rows saved
// by the last scan show dimmed with the clock and cannot be ticked. While
// nothing is listed: the placeholder during the scan, else nothing.
Item {
    id: section

    // The application's KestroStore.
    property QtObject store
    readonly property LeftoversViewModel viewModel: leftovers

    objectName: "leftoversSection"

    LeftoversViewModel {
        id: leftovers
        // qmllint disable type
        store: section.store
        // qmllint enable type
    }

    LeftoversSkeleton {
        anchors.fill: parent
        visible: leftovers.contentState === LeftoversViewModel.Skeleton
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: leftovers.contentState === LeftoversViewModel.List

        ScanTabSelectAllRow {
            id: selectAllRow
            Layout.fillWidth: true

            ResultCheckBox {
                id: selectAll
                objectName: "leftovers.selectAll"
                anchors.verticalCenter: parent.verticalCenter
                tristate: true
                text: Strings.localized("Select All")
                enabled: leftovers.canSelectAll
                checkState: leftovers.selectAllState === 2 ? Qt.Checked
                            : leftovers.selectAllState === 1 ? Qt.PartiallyChecked : Qt.Unchecked
                onClicked: leftovers.toggleSelectAll()
            }
            Item {
                width: Math.max(0, selectAllRow.width - selectAllRow.insets.leading - selectAllRow.insets.trailing
                                - selectAll.width - sortMenu.width - 16)
                height: 1
            }
            AppSortMenu {
                id: sortMenu
                objectName: "leftovers.sortMenu"
                selection: leftovers.sort
                onSelected: option => leftovers.selectSort(option)
            }
        }

        ListView {
            id: list
            objectName: "leftoversList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: leftovers.rows
            boundsBehavior: Flickable.StopAtBounds
            Basic.ScrollBar.vertical: Basic.ScrollBar {}
            topMargin: 2
            bottomMargin: 24

            delegate: Item {
                id: line
                required property int index
                required property string rowID
                required property string kind
                required property string title
                required property string location
                required property string help
                required property string symbol
                required property string sizeText
                required property string path
                required property bool isSelected
                required property bool isFromLastScan
                required property bool isFirstSection

                width: ListView.view.width
                height: kind === "header" ? headerText.implicitHeight + 4 + (isFirstSection ? 0 : 12)
                                          : itemRow.implicitHeight

                Text {
                    id: headerText
                    objectName: "leftovers.header." + line.index
                    visible: line.kind === "header"
                    x: 28
                    y: line.isFirstSection ? 0 : 12
                    width: line.width - 56
                    text: line.title
                    font: AppStyle.headline
                    color: AppColors.textPrimary
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: line.title
                }
                UninstallItemRow {
                    id: itemRow
                    objectName: "leftoverRow." + line.path
                    visible: line.kind === "item"
                    x: 24
                    width: line.width - 48
                    title: line.title
                    location: line.location
                    symbol: line.symbol
                    sizeText: line.sizeText
                    help: line.help
                    isSelected: line.isSelected
                    isFromLastScan: line.isFromLastScan
                    togglesOnRowTap: true
                    // The list creates its rows from this component, which
                    // reach the view model by its id.
                    // qmllint disable unqualified
                    onToggled: leftovers.toggleRow(line.index)
                    menuEntries: function () { return leftovers.menuEntries(line.index) }
                    onMenuEntryChosen: path => leftovers.triggerMenuEntry(line.index, path)
                    // qmllint enable unqualified
                }
            }
        }
    }
}
