import QtQuick
import Vantorel

// The header over every page: the page's title, a subtitle line (empty
// until its host sets `subtitle`) and the action bar.
AppSectionPageHeader {
    id: header

    required property ContentViewModel viewModel
    required property QtObject store

    readonly property alias actionBar: bar

    objectName: "pageHeader"
    title: viewModel.pageTitle

    PageHeaderActionBar {
        id: bar
        store: header.store
        tab: header.viewModel.selectedTab
    }
}
