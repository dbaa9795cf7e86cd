import QtQuick
import Vantorel

// The row between a result tab's header and its list: the tab places its
// select-all control at the left and its sort menu at the right (children
// of this row, left to right). The padding lines the control up with the
// header's title and keeps 12 points before the list.
Item {
    id: row

    default property alias content: items.data
    readonly property var insets: PageChrome.selectAllRowPadding()

    implicitWidth: insets.leading + items.implicitWidth + insets.trailing
    implicitHeight: insets.top + items.implicitHeight + insets.bottom

    Row {
        id: items
        objectName: "selectAllRowContent"
        x: row.insets.leading
        y: row.insets.top
        width: row.width - row.insets.leading - row.insets.trailing
        spacing: 8
    }
}
