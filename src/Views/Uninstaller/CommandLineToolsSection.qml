pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The Command-Line Tools section: "Select All", then the tools a script
// installed and those a package manager installed, each a row a click
// ticks. While no tool is listed: the placeholder during the scan, else
// nothing.
Item {
    id: section

    // The application's KestroStore.
    property QtObject store
    readonly property CommandLineToolsViewModel viewModel: tools

    objectName: "commandLineToolsSection"

    CommandLineToolsViewModel {
        id: tools
        // qmllint disable type
        store: section.store
        // qmllint enable type
    }

    LeftoversSkeleton {
        anchors.fill: parent
        visible: !tools.hasTools && tools.isScanPending
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: tools.hasTools

        ScanTabSelectAllRow {
            Layout.fillWidth: true
            ResultCheckBox {
                objectName: "tools.selectAll"
                tristate: true
                text: Strings.localized("Select All")
                checkState: tools.selectAllState === 2 ? Qt.Checked
                            : tools.selectAllState === 1 ? Qt.PartiallyChecked : Qt.Unchecked
                onClicked: tools.toggleSelectAll()
            }
        }

        Basic.ScrollView {
            id: scroll
            objectName: "toolsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth

            Column {
                width: scroll.availableWidth
                leftPadding: 24
                rightPadding: 24
                topPadding: 2
                bottomPadding: 24
                spacing: 6

                Repeater {
                    model: tools.rows
                    delegate: Item {
                        id: line
                        required property string rowID
                        required property string kind
                        required property string title
                        required property string detail
                        required property string symbol
                        required property string sizeText
                        required property int topMargin
                        required property bool runsInBackground
                        required property bool isSelected
                        readonly property bool isHeader: kind === "header"
                        width: scroll.availableWidth - 48
                        height: isHeader ? headerText.implicitHeight + 4 + topMargin : toolRow.implicitHeight

                        Text {
                            id: headerText
                            objectName: "tools." + line.rowID
                            visible: line.isHeader
                            x: 4
                            y: line.topMargin
                            width: line.width - 8
                            text: line.title
                            font: AppStyle.headline
                            color: AppColors.textPrimary
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }

                        Rectangle {
                            id: toolRow
                            objectName: "toolRow." + line.title
                            visible: !line.isHeader
                            width: line.width
                            implicitHeight: toolTexts.implicitHeight + 24
                            radius: 14
                            color: menu.visible ? AppColors.surfaceCardHover : AppColors.surfaceCard
                            border.width: 1
                            border.color: AppColors.borderSubtle
                            Behavior on color {
                                enabled: !Motion.reduced
                                ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
                            }
                            Accessible.role: Accessible.CheckBox
                            Accessible.name: line.title
                            Accessible.checked: line.isSelected

                            TapHandler {
                                acceptedButtons: Qt.LeftButton
                                onTapped: tools.toggle(line.rowID)
                            }
                            TapHandler {
                                acceptedButtons: Qt.RightButton
                                onTapped: eventPoint => menu.openWith(tools.menuEntries(line.rowID),
                                                                      toolRow, eventPoint.position.x,
                                                                      eventPoint.position.y)
                            }

                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 12
                                anchors.rightMargin: 12
                                spacing: 12
                                ResultCheckBox {
                                    objectName: toolRow.objectName + ".check"
                                    // Clicks go to the row, which ticks once.
                                    enabled: false
                                    greysWhenDisabled: false
                                    checkState: line.isSelected ? Qt.Checked : Qt.Unchecked
                                }
                                Symbol {
                                    systemImage: line.symbol
                                    size: 15
                                    color: AppColors.textSecondary
                                    Layout.preferredWidth: 20
                                    Accessible.ignored: true
                                }
                                ColumnLayout {
                                    id: toolTexts
                                    spacing: 2
                                    Layout.fillWidth: true
                                    RowLayout {
                                        spacing: 8
                                        Layout.fillWidth: true
                                        Text {
                                            text: line.title
                                            font: AppStyle.rowTitle
                                            color: AppColors.textPrimary
                                            elide: Text.ElideMiddle
                                            Layout.fillWidth: implicitWidth > width
                                            Layout.maximumWidth: implicitWidth
                                        }
                                        Rectangle {
                                            objectName: toolRow.objectName + ".background"
                                            visible: line.runsInBackground
                                            implicitWidth: badgeText.implicitWidth + 12
                                            implicitHeight: badgeText.implicitHeight + 4
                                            radius: height / 2
                                            color: AppColors.statusCheckFill
                                            Text {
                                                id: badgeText
                                                anchors.centerIn: parent
                                                text: Strings.localized("Runs in background")
                                                font: AppStyle.micro
                                                color: AppColors.statusCheckText
                                            }
                                        }
                                        Item { Layout.fillWidth: true }
                                    }
                                    Text {
                                        objectName: toolRow.objectName + ".detail"
                                        text: line.detail
                                        font: AppStyle.metadata
                                        color: AppColors.textSecondary
                                        elide: Text.ElideMiddle
                                        Layout.fillWidth: true
                                    }
                                }
                                Text {
                                    text: line.sizeText
                                    font: AppStyle.numbers(AppStyle.metadataEmphasis)
                                    color: AppColors.textSecondary
                                    Layout.leftMargin: 8
                                }
                            }

                            ScanRowContextMenu {
                                id: menu
                                onEntryChosen: path => tools.triggerMenuEntry(line.rowID, path)
                            }
                        }
                    }
                }
            }
        }
    }
}
