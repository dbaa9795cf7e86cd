pragma ComponentBehavior: Bound

import QtQuick
import Vantorel

// The size comparisons of a cleanup in one line ("≈ 2 more screenshots"),
// each with its symbol. `items` are {symbol, displayLabel}; the line takes
// its colour from `color`.
Row {
    id: line

    property var items: []
    property color color: AppColors.textSecondary

    spacing: 12

    Repeater {
        model: line.items
        delegate: Row {
            id: entry

            required property var modelData

            spacing: 6

            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                systemImage: entry.modelData.symbol
                size: 13
                color: line.color
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.modelData.displayLabel
                font: AppStyle.weight(AppStyle.body, Font.Medium)
                color: line.color
                maximumLineCount: 1
            }
        }
    }
}
