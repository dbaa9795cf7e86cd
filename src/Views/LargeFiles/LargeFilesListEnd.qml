import QtQuick
import Vantorel

// The end of both Large Files lists: the summary of what could not be read,
// then room to scroll the last row clear. A list makes its footer in a
// context of its own, which Qt 6.4 refuses for a component bound to the page,
// so the footer is made here, in a file of unbound components.
QtObject {
    id: listEnd

    property var unreadable: []

    readonly property Component footer: Component {
        Column {
            width: ListView.view ? ListView.view.width : 0
            topPadding: 8
            LargeFileScanSummaryCard {
                objectName: "largeFiles.listSummaryCard"
                // qmllint disable unqualified
                visible: listEnd.unreadable.length > 0
                unreadable: listEnd.unreadable
                // qmllint enable unqualified
                x: 16
                width: parent.width - 32
            }
            ScanListBottomSpacer {}
        }
    }
}
