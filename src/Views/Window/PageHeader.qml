import QtQuick
import Vantorel

// The header over every page: the page's title, its subtitle and scan
// timing, and the action bar.
AppSectionPageHeader {
    id: header

    required property ContentViewModel viewModel
    required property QtObject store

    readonly property alias actionBar: bar

    objectName: "pageHeader"
    title: viewModel.pageTitle
    subtitle: status.subtitle

    PageHeaderStatus {
        id: status
        store: header.store
        largeFilesSearchQuery: header.viewModel.largeFilesSearchQuery
        duplicatesOnly: header.viewModel.toolShortcut === "duplicates"
    }
    PageHeaderActionBar {
        id: bar
        store: header.store
        tab: header.viewModel.selectedTab
        // qmllint disable type
        diskStore: header.viewModel.diskStore
        // qmllint enable type
    }
}
