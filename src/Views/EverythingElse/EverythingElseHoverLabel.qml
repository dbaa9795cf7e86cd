import QtQuick
import Vantorel

// The title and size of a tile too small to show them, beside the pointer.
Rectangle {
    id: hoverLabel

    required property EverythingElseMap map

    objectName: "everythingElse.hoverLabel"
    width: labelColumn.implicitWidth + 16
    height: labelColumn.implicitHeight + 12
    x: map.hoverLabelCentre.x - width / 2
    y: map.hoverLabelCentre.y - height / 2
    radius: 8
    color: AppColors.surfaceRaised
    border.width: 0.5
    border.color: AppColors.borderStrong
    opacity: map.showsHoverLabel ? 1 : 0
    visible: opacity > 0
    Accessible.ignored: true
    onWidthChanged: map.hoverLabelSize = Qt.size(width, height)
    onHeightChanged: map.hoverLabelSize = Qt.size(width, height)
    Component.onCompleted: map.hoverLabelSize = Qt.size(width, height)
    Behavior on opacity {
        enabled: !Motion.reduced
        NumberAnimation { duration: 150 }
    }
    Column {
        id: labelColumn
        x: 8
        y: 6
        spacing: 2
        Text {
            objectName: "everythingElse.hoverLabel.title"
            text: hoverLabel.map.hoverTitle
            font: AppStyle.headline
            color: AppColors.textPrimary
        }
        Text {
            objectName: "everythingElse.hoverLabel.size"
            text: hoverLabel.map.hoverSize
            font: AppStyle.numbers(AppStyle.metadata)
            color: AppColors.textSecondary
        }
    }
}
