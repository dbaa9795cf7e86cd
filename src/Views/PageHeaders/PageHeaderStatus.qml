import QtQuick
import Vantorel

// The selected page's status for the window's page header: `subtitle` is
// the line for the header's subtitle slot (empty for none), and the item
// itself is the scan timing label for the header's trailing row. Both
// follow the store and redraw every 30 seconds.
ScanTimingLabel {
    id: status

    required property QtObject store
    property string largeFilesSearchQuery
    property bool duplicatesOnly: false
    readonly property alias subtitle: header.subtitle

    identity: header.timingIdentity
    isScanning: header.timingIsScanning
    isComplete: header.timingIsComplete
    visible: header.hasTiming && status.text !== ""

    PageHeaderModel {
        id: header
        store: status.store
        largeFilesSearchQuery: status.largeFilesSearchQuery
        duplicatesOnly: status.duplicatesOnly
    }
}
