pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantorel

// What keeping files only in iCloud did: the files now only in iCloud with
// the space each freed, then the files left on this Mac with their
// reasons. Return closes; "Show in Finder" leaves the sheet open.
WindowSheet {
    id: sheet

    required property RemoveDownloadSheetsModel model

    signal doneRequested()
    signal showInFinderRequested()

    objectName: "removeDownloadResultSheet"
    onKeyPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            sheet.doneRequested()
            event.accepted = true
        }
    }

    ColumnLayout {
        implicitWidth: 560
        implicitHeight: 420
        spacing: 16

        ColumnLayout {
            spacing: 8
            Layout.preferredWidth: 512
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            Text {
                objectName: "removeDownloadResultSheet.title"
                text: sheet.model.resultTitle
                font: AppStyle.pageTitle
                color: AppColors.textPrimary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Text {
                objectName: "removeDownloadResultSheet.explanation"
                text: sheet.model.resultExplanation
                font: AppStyle.callout
                color: AppColors.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }

        ScrollView {
            objectName: "removeDownloadResultSheet.list"
            Layout.preferredWidth: 512
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 180
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            clip: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                width: parent.width - 14
                spacing: 12
                Item { implicitHeight: 2 - 12 }
                Repeater {
                    model: sheet.model.removedCards
                    delegate: RemoveDownloadFileCard {
                        required property var modelData
                        required property int index
                        objectName: "removeDownloadResultSheet.removed." + index
                        Layout.fillWidth: true
                        name: modelData.name
                        location: modelData.location
                        size: modelData.size
                        showsCloud: true
                    }
                }
                Text {
                    objectName: "removeDownloadResultSheet.leftHeading"
                    visible: sheet.model.skippedCards.length > 0
                    text: Strings.localized("Left on this Mac").toUpperCase()
                    font: AppStyle.weight(AppStyle.metadata, Font.DemiBold)
                    color: AppColors.textSecondary
                    topPadding: 8
                }
                Repeater {
                    model: sheet.model.skippedCards
                    delegate: RemoveDownloadFileCard {
                        required property var modelData
                        required property int index
                        objectName: "removeDownloadResultSheet.skipped." + index
                        Layout.fillWidth: true
                        name: modelData.name
                        location: modelData.location
                        detail: modelData.detail
                    }
                }
            }
        }

        ICloudOnlyNote {
            objectName: "removeDownloadResultSheet.note"
            visible: text !== ""
            Layout.preferredWidth: 512
            text: sheet.model.stillSelectedNote
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
        }

        RowLayout {
            spacing: 12
            Layout.preferredWidth: 512
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "removeDownloadResultSheet.showInFinder"
                visible: sheet.model.showsShowInFinder
                text: Strings.localized("Show in Finder")
                role: ButtonRole.Secondary
                onClicked: sheet.showInFinderRequested()
            }
            AppButton {
                objectName: "removeDownloadResultSheet.done"
                text: Strings.localized("Done")
                role: ButtonRole.Primary
                onClicked: sheet.doneRequested()
            }
        }
    }
}
