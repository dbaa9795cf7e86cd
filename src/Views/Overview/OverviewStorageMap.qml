import QtQuick
import Vantorel

// "Storage Map": a bubble per segment with bytes, sized by its share of the
// largest one. Pointing at a bubble highlights its segment; a click
// selects it, a second click clears the choice.
Item {
    id: map

    required property OverviewViewModel viewModel

    objectName: "overview.storageMap"
    implicitHeight: panel.implicitHeight + 38
    readonly property var backdrop: AppColors.vizUvodBackdrop

    Rectangle {
        anchors.fill: parent
        radius: 22
        gradient: Gradient {
            GradientStop { position: 0; color: map.backdrop.stops[0].color }
            GradientStop { position: 0.5; color: map.backdrop.stops[1].color }
            GradientStop { position: 1; color: map.backdrop.stops[2].color }
        }
    }

    Column {
        id: panel
        x: 19
        y: 19
        width: parent.width - 38
        spacing: 16

        Text {
            text: Strings.localized("Storage Map")
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: "white"
            Accessible.role: Accessible.Heading
        }
        Text {
            objectName: "overview.storageMap.waiting"
            visible: bubbles.count === 0
            text: Strings.localized("Waiting for disk information.")
            color: "white"
        }
        Grid {
            id: grid
            readonly property int columnCount: Math.max(1, Math.floor((width + 10) / (114 + 10)))
            readonly property real cellWidth: (width - (columnCount - 1) * 10) / columnCount
            width: parent.width
            columns: columnCount
            columnSpacing: 10
            rowSpacing: 12
            visible: bubbles.count > 0

            Repeater {
                id: bubbles
                model: map.viewModel.visibleSegments
                Item {
                    id: cell
                    required property string segmentID
                    required property string label
                    required property string color
                    required property string sizeText
                    required property real diameter
                    required property string symbol
                    // qmllint disable type
                    readonly property color tint: AppColors.chart[color] || "gray"
                    // qmllint enable type
                    // qmllint disable unqualified
                    readonly property bool ringed: map.viewModel.selection.selectedStorageID === segmentID
                    // qmllint enable unqualified
                                                   || map.viewModel.selection.highlightedID === segmentID
                    objectName: "storageBubble." + segmentID
                    // qmllint disable unqualified
                    width: grid.cellWidth
                    // qmllint enable unqualified
                    height: 112
                    Accessible.role: Accessible.Button
                    Accessible.name: label + ", " + sizeText
                    // qmllint disable unqualified
                    Accessible.selected: map.viewModel.selection.selectedStorageID === segmentID
                    Accessible.onPressAction: map.viewModel.selection.selectStorageSegment(segmentID)
                    // qmllint enable unqualified

                    Rectangle {
                        id: bubble
                        objectName: cell.objectName + ".circle"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: cell.diameter
                        height: cell.diameter
                        radius: width / 2
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(cell.tint.r, cell.tint.g, cell.tint.b, 0.2) }
                            GradientStop { position: 1; color: Qt.rgba(cell.tint.r, cell.tint.g, cell.tint.b, 0.52) }
                        }
                        border.width: cell.ringed ? 3 : 1
                        border.color: cell.ringed ? "#ff2d55" : Qt.rgba(cell.tint.r, cell.tint.g, cell.tint.b, 0.86)
                        Behavior on width { enabled: !Motion.reduced; NumberAnimation { duration: 450; easing.type: Easing.OutBack } }

                        Column {
                            anchors.centerIn: parent
                            spacing: 6
                            Symbol {
                                objectName: cell.objectName + ".symbol"
                                anchors.horizontalCenter: parent.horizontalCenter
                                systemImage: cell.symbol
                                size: 17.5
                                color: "white"
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: cell.sizeText
                                font: AppStyle.metadataEmphasis
                                color: "white"
                            }
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, name.implicitWidth + 10)
                        height: name.implicitHeight + 4
                        radius: height / 2
                        color: Qt.rgba(0, 0, 0, 0.82)
                        Text {
                            id: name
                            anchors.centerIn: parent
                            width: parent.width - 10
                            text: cell.label
                            font: AppStyle.micro
                            color: "white"
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignHCenter
                        }
                    }
                    HoverHandler {
                        // qmllint disable unqualified
                        onHoveredChanged: map.viewModel.selection.highlightedID = hovered ? cell.segmentID : ""
                        // qmllint enable unqualified
                    }
                    TapHandler {
                        // qmllint disable unqualified
                        onTapped: map.viewModel.selection.selectStorageSegment(cell.segmentID)
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }
}
