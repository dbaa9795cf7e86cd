pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantorel

// The Browser Caches page: the installed browsers with their cache folders
// and what each holds, a confirmation before their caches move to the
// Trash, the result line and the receipt. The cleanup itself is the store's;
// this page only starts it and shows what the store reports, so leaving and
// re-entering the page mid-clean changes nothing.
Rectangle {
    id: page
    objectName: "browserCachesView"

    required property QtObject store
    // Set only when the page was opened from the privacy shortcut; the
    // review button then asks the host for the App Caches tab.
    property bool offersAppCachesReview: false
    signal reviewAppCaches()

    readonly property alias model: viewModel

    color: AppColors.browserCleanupSurface

    BrowserCachesViewModel {
        id: viewModel
        store: page.store
    }
    WindowArrival { onArrived: viewModel.load() }

    ScrollView {
        id: pageScroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 16

            Item { Layout.preferredHeight: 12 }

            AppButton {
                Layout.leftMargin: 28
                visible: page.offersAppCachesReview
                enabled: !viewModel.isCleaning
                role: ButtonRole.Quiet
                text: Strings.localized("Review App Caches…")
                onClicked: page.reviewAppCaches()
            }
            Row {
                Layout.leftMargin: 28
                spacing: 8
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    systemImage: "globe"
                    size: AppStyle.title.pointSize
                    color: AppColors.textPrimary
                }
                Text {
                    text: Strings.localized("Installed browsers")
                    font: AppStyle.weight(AppStyle.title, Font.Bold)
                    color: AppColors.textPrimary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
            Text {
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: Strings.localized("Select browsers to clear their temporary cache folders. Quit them before cleaning.")
                font: AppStyle.body
                color: AppColors.textSecondary
            }
            RowLayout {
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.fillWidth: true
                enabled: !viewModel.isCleaning
                spacing: 8
                AppButton {
                    objectName: "browserCaches.refresh"
                    text: Strings.localized("Refresh")
                    onClicked: viewModel.refresh()
                }
                AppButton {
                    objectName: "browserCaches.selectAll"
                    enabled: viewModel.hasEligible
                    text: Strings.localized("Select All")
                    onClicked: viewModel.selectAll()
                }
                AppButton {
                    objectName: "browserCaches.clearSelection"
                    enabled: viewModel.hasSelection
                    text: Strings.localized("Clear Selection")
                    onClicked: viewModel.clearSelection()
                }
                Item { Layout.fillWidth: true }
                AppButton {
                    objectName: "browserCaches.cleanSelected"
                    role: ButtonRole.Primary
                    enabled: viewModel.hasSelection
                    text: Strings.localized("Clean Selected…")
                    onClicked: viewModel.reviewSelected()
                }
            }
            Row {
                Layout.leftMargin: 28
                visible: viewModel.isCleaning
                spacing: 8
                SweepingActivity {
                    width: 62
                    height: 34
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Strings.localized("Sweeping browser caches…")
                    font: AppStyle.body
                    color: AppColors.textPrimary
                }
            }
            TextEdit {
                objectName: "browserCaches.message"
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.fillWidth: true
                visible: viewModel.message !== ""
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: viewModel.message
                font: AppStyle.body
                color: AppColors.textPrimary
            }
            Row {
                objectName: "browserCaches.loading"
                Layout.leftMargin: 28
                visible: viewModel.isLoading
                spacing: 8
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    running: parent.visible && !Motion.reduced && Window.visibility !== Window.Minimized
                    width: 20
                    height: 20
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Strings.localized("Looking for installed browsers\u2026")
                    font: AppStyle.body
                    color: AppColors.textSecondary
                }
            }
            Text {
                objectName: "browserCaches.none"
                Layout.leftMargin: 28
                visible: !viewModel.isLoading && !viewModel.hasBrowsers
                text: Strings.localized("No installed browsers were found.")
                font: AppStyle.body
                color: AppColors.textSecondary
            }
            Repeater {
                model: viewModel.browsers
                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string rowId
                    required property string title
                    required property string caption
                    required property bool hasFolders
                    required property bool isSelected
                    required property var folders

                    objectName: "browserRow." + rowId
                    Layout.leftMargin: 28
                    Layout.rightMargin: 28
                    Layout.fillWidth: true
                    implicitHeight: rowContent.implicitHeight + 24
                    radius: 12
                    // The page is black in dark, so its cards take the
                    // raised surface there and a hairline to stand out.
                    color: AppColors.isDark ? AppColors.surfaceRaised : AppColors.surfaceCard
                    border.width: 1
                    border.color: AppColors.borderSubtle
                    enabled: !viewModel.isCleaning

                    RowLayout {
                        id: rowContent
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 12
                        ResultCheckBox {
                            objectName: "browserRow." + row.rowId + ".check"
                            enabled: row.hasFolders
                            checked: row.isSelected
                            Accessible.name: row.title
                            onClicked: viewModel.setSelected(row.index, !row.isSelected)
                        }
                        AdaptiveBrandIconImage {
                            objectName: "browserRow." + row.rowId + ".icon"
                            Layout.preferredWidth: 32
                            Layout.preferredHeight: 32
                            source: "globe"
                            program: row.rowId
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                text: row.title
                                font: AppStyle.weight(AppStyle.body, Font.DemiBold)
                                color: AppColors.textPrimary
                            }
                            Text {
                                objectName: "browserRow." + row.rowId + ".caption"
                                text: row.caption
                                font: AppStyle.metadata
                                color: AppColors.textSecondary
                            }
                            BrowserCacheFolders {
                                Layout.fillWidth: true
                                folders: row.folders
                                namePrefix: "browserRow." + row.rowId
                            }
                        }
                        AppButton {
                            objectName: "browserRow." + row.rowId + ".clean"
                            enabled: row.hasFolders
                            text: Strings.localized("Clean…")
                            onClicked: viewModel.reviewRow(row.index)
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: 12 }
        }
    }

    // Tab onto a control below the fold brings it into view.
    FocusFollower {
        // A scroll view's content item is its Flickable.
        // qmllint disable
        flickable: pageScroll.contentItem
        // qmllint enable
    }

    // The kit's sheet, as every confirmation of the window: Return moves
    // the caches, Escape cancels.
    WindowSheet {
        id: confirmation
        objectName: "browserCaches.confirmation"
        shown: viewModel.isConfirming
        onKeyPressed: event => {
            if (event.key === Qt.Key_Escape) {
                viewModel.dismissConfirmation();
                event.accepted = true;
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                viewModel.confirm();
                event.accepted = true;
            }
        }

        Item {
            implicitWidth: 420
            implicitHeight: confirmationBody.implicitHeight + 48
            ColumnLayout {
                id: confirmationBody
                anchors.fill: parent
                anchors.margins: 24
                spacing: 12

                Text {
                    text: Strings.localized("Move browser caches to the Trash?")
                    font: AppStyle.headline
                    color: AppColors.textPrimary
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "browserCaches.confirmation.message"
                    text: viewModel.confirmationMessage
                    font: AppStyle.callout
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                // One card a browser, with the mark its row shows. The cards
                // scroll once their folders would push the buttons out of
                // the window.
                ScrollView {
                    id: cardsScroll
                    objectName: "browserCaches.confirmation.cards"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(cards.implicitHeight, Math.max(120, page.height - 260))
                    contentWidth: availableWidth
                    clip: true
                    ColumnLayout {
                        id: cards
                        width: cardsScroll.availableWidth
                        spacing: 12
                        Repeater {
                            model: viewModel.pendingBrowsers
                            delegate: Rectangle {
                                id: pendingCard
                                required property string rowId
                                required property string title
                                required property string caption
                                required property var folders
                                objectName: "browserCaches.confirmation.card." + rowId
                                Layout.fillWidth: true
                                implicitHeight: pendingRow.implicitHeight + 20
                                radius: 12
                                color: AppColors.surfaceCard
                                border.width: 1
                                border.color: AppColors.borderSubtle
                                RowLayout {
                                    id: pendingRow
                                    anchors.fill: parent
                                    anchors.margins: 10
                                    spacing: 12
                                    AdaptiveBrandIconImage {
                                        objectName: "browserCaches.confirmation.card." + pendingCard.rowId + ".icon"
                                        source: "globe"
                                        program: pendingCard.rowId
                                        implicitWidth: slotSize
                                        implicitHeight: slotSize
                                        Layout.alignment: Qt.AlignVCenter
                                    }
                                    ColumnLayout {
                                        spacing: 2
                                        Layout.fillWidth: true
                                        Text {
                                            text: pendingCard.title
                                            font: AppStyle.weight(AppStyle.body, Font.DemiBold)
                                            color: AppColors.textPrimary
                                            elide: Text.ElideRight
                                            Layout.fillWidth: true
                                        }
                                        Text {
                                            text: pendingCard.caption
                                            font: AppStyle.metadata
                                            color: AppColors.textSecondary
                                            elide: Text.ElideRight
                                            Layout.fillWidth: true
                                        }
                                        BrowserCacheFolders {
                                            Layout.fillWidth: true
                                            folders: pendingCard.folders
                                            namePrefix: pendingCard.objectName
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                RowLayout {
                    spacing: 12
                    Layout.topMargin: 8
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "browserCaches.cancel"
                        role: ButtonRole.Secondary
                        text: Strings.localized("Cancel")
                        onClicked: viewModel.dismissConfirmation()
                    }
                    AppButton {
                        objectName: "browserCaches.confirm"
                        role: ButtonRole.Destructive
                        text: Strings.localized("Move Caches to Trash")
                        onClicked: viewModel.confirm()
                    }
                }
            }
        }
    }

    CleanupReceiptSheet {
        shown: viewModel.hasReceipt
        heading: viewModel.receiptHeading
        lines: viewModel.receiptLines
        lineKinds: viewModel.receiptLineKinds
        onDoneRequested: viewModel.dismissReceipt()
    }
}
