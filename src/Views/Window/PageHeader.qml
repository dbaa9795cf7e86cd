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
    // On the installed apps the folders link splits the subtitle in two.
    subtitle: folders.showsLink ? folders.subtitleLead : status.subtitle
    subtitleAccessory: folders.showsLink ? foldersLink : null
    subtitleTail: folders.showsLink ? folders.subtitleTail : ""

    AppFoldersModel {
        id: folders
        store: header.store
    }
    Component {
        id: foldersLink
        AppFoldersHeaderLink {
            // qmllint disable unqualified
            model: folders
            // qmllint enable unqualified
        }
    }

    // The timing and the buttons share one centre line.
    PageHeaderStatus {
        id: status
        anchors.verticalCenter: parent.verticalCenter
        store: header.store
        largeFilesSearchQuery: header.viewModel.largeFilesSearchQuery
        duplicatesOnly: header.viewModel.toolShortcut === "duplicates"
    }
    PageHeaderActionBar {
        id: bar
        anchors.verticalCenter: parent.verticalCenter
        store: header.store
        tab: header.viewModel.selectedTab
        // qmllint disable type
        diskStore: header.viewModel.diskStore
        // qmllint enable type
    }
}
