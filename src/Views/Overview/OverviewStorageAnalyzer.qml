import QtQuick
import Vantorel

// The storage analyzer on top of the storage-first page: the start-up
// disk's segments as a list beside the storage map, or above it when the
// two do not fit side by side.
Item {
    id: analyzer

    required property OverviewViewModel viewModel

    readonly property bool sideBySide: width >= 205 + 14 + 310
    readonly property var backdrop: AppColors.vizUvodBackdrop

    objectName: "overview.storageAnalyzer"
    implicitHeight: sideBySide ? Math.max(list.height, map.height) : list.height + 14 + map.height

    Item {
        id: list
        objectName: "overview.storageList"
        width: analyzer.sideBySide ? 205 : analyzer.width
        height: listColumn.implicitHeight + 30

        Rectangle {
            anchors.fill: parent
            radius: 16
            gradient: Gradient {
                GradientStop { position: 0; color: analyzer.backdrop.stops[0].color }
                GradientStop { position: 0.5; color: analyzer.backdrop.stops[1].color }
                GradientStop { position: 1; color: analyzer.backdrop.stops[2].color }
            }
        }
        Column {
            id: listColumn
            x: 15
            y: 15
            width: parent.width - 30
            spacing: 12

            Row {
                spacing: 6
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    systemImage: "internaldrive"
                    size: 13
                    color: "white"
                }
                Text {
                    text: Strings.localized("Startup Disk")
                    font: AppStyle.headline
                    color: "white"
                }
            }
            Text {
                objectName: "overview.storageList.usedOfTotal"
                visible: analyzer.viewModel.hasDiskFigures
                width: parent.width
                text: analyzer.viewModel.usedOfTotal
                font: AppStyle.metadata
                color: "white"
                wrapMode: Text.WordWrap
            }
            OverviewDiskBar {
                objectName: "overview.storageList.bar"
                visible: analyzer.viewModel.hasDiskFigures
                width: parent.width
                height: 14
                viewModel: analyzer.viewModel
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Qt.rgba(1, 1, 1, 0.2)
            }
            Repeater {
                model: analyzer.viewModel.visibleSegments
                Item {
                    id: entry
                    required property string segmentID
                    required property string label
                    required property string color
                    required property string sizeText
                    required property string note
                    // qmllint disable unqualified
                    readonly property bool selected: analyzer.viewModel.selection.selectedStorageID === segmentID
                    // qmllint enable unqualified
                    objectName: "storageList." + segmentID
                    // qmllint disable unqualified
                    width: listColumn.width
                    // qmllint enable unqualified
                    height: Math.max(30, entryLabel.implicitHeight + entryNote.height + 10)
                    Accessible.role: Accessible.Button
                    Accessible.name: label + ", " + sizeText + (note !== "" ? ", " + note : "")
                    Accessible.selected: selected
                    // qmllint disable unqualified
                    Accessible.onPressAction: analyzer.viewModel.selection.selectStorageSegment(segmentID)
                    // qmllint enable unqualified

                    Rectangle {
                        anchors.fill: parent
                        radius: 7
                        color: Qt.rgba(1, 1, 1, entry.selected ? 0.23 : 0.07)
                    }
                    Rectangle {
                        id: dot
                        x: 7
                        anchors.verticalCenter: parent.verticalCenter
                        width: 7
                        height: 7
                        radius: 3.5
                        // qmllint disable type
                        color: AppColors.chart[entry.color] || "gray"
                        // qmllint enable type
                    }
                    Text {
                        id: entryLabel
                        objectName: entry.objectName + ".label"
                        anchors.left: dot.right
                        anchors.leftMargin: 7
                        anchors.right: entrySize.left
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: -entryNote.height / 2
                        text: entry.label
                        font: AppStyle.metadataEmphasis
                        color: "white"
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                    }
                    // What the segment leaves out that its page counts.
                    Text {
                        id: entryNote
                        objectName: entry.objectName + ".note"
                        anchors.left: entryLabel.left
                        anchors.right: entryLabel.right
                        anchors.top: entryLabel.bottom
                        visible: entry.note !== ""
                        height: entry.note !== "" ? implicitHeight : 0
                        text: entry.note
                        font: AppStyle.metadata
                        color: Qt.rgba(1, 1, 1, 0.75)
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        id: entrySize
                        objectName: entry.objectName + ".size"
                        anchors.right: parent.right
                        anchors.rightMargin: 7
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.sizeText
                        font: AppStyle.metadataEmphasis
                        color: "white"
                    }
                    TapHandler {
                        // qmllint disable unqualified
                        onTapped: analyzer.viewModel.selection.selectStorageSegment(entry.segmentID)
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }

    OverviewStorageMap {
        id: map
        x: analyzer.sideBySide ? list.width + 14 : 0
        y: analyzer.sideBySide ? 0 : list.height + 14
        width: analyzer.sideBySide ? analyzer.width - list.width - 14 : analyzer.width
        viewModel: analyzer.viewModel
    }
}
