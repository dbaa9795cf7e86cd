pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantorel

// One set of identical files: a header with the number of copies and one
// nested row per copy. It has no buttons of its own; which copy stays is
// chosen in the delete-extra-copies sheet.
Rectangle {
    id: card

    property string groupID
    property string title
    property int copies: 0
    property real cardHeight: 0
    // One map of row values per copy (the flat list's roles by name).
    property var members: []
    // The view model the nested rows report to.
    property LargeFilesViewModel viewModel

    implicitHeight: cardHeight
    radius: 14
    color: AppColors.fillSecondary
    border.width: 1
    border.color: AppColors.borderSubtle
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Column {
        id: rows
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6

        RowLayout {
            width: parent.width
            height: 20
            spacing: 6
            Symbol {
                systemImage: "square.on.square"
                size: 11
                color: AppColors.textSecondary
                Layout.leftMargin: 4
                Accessible.ignored: true
            }
            Text {
                objectName: "duplicateCard." + card.groupID + ".title"
                text: card.title
                font: AppStyle.metadataEmphasis
                color: AppColors.textSecondary
                Layout.fillWidth: true
            }
        }
        Repeater {
            model: card.members
            LargeFileRow {
                required property var modelData
                objectName: "largeFileRow." + modelData.rowID
                // By name, not by parent: a row the set lost is taken out of
                // the column before it goes, and reads its width once more.
                width: rows.width
                height: LargeFileRowMetrics.contentHeight
                rowID: modelData.rowID
                name: modelData.name
                location: modelData.location
                folderPath: modelData.folderPath
                lastUsed: modelData.lastUsed
                sizeText: modelData.sizeText
                isSelected: modelData.isSelected
                isNested: true
                kindBadge: modelData.kindBadge
                kindHelp: modelData.kindHelp
                syncsWithICloud: modelData.syncsWithICloud
                extensionLabel: modelData.extensionLabel
                categorySymbol: modelData.categorySymbol
                thumbnailKey: modelData.thumbnailKey
                path: modelData.path
                isImage: modelData.isImage
                menuEntries: function () { return card.viewModel.menuEntries(modelData.rowID, true) }
                onToggled: card.viewModel.toggleRow(modelData.rowID)
                onQuickLookRequested: card.viewModel.quickLook(modelData.rowID)
                onRevealRequested: card.viewModel.reveal(modelData.rowID)
                onMenuEntryChosen: entry => card.viewModel.triggerMenuEntry(modelData.rowID, true, entry)
            }
        }
    }
}
