pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantorel

// Asks before the local copies of iCloud files go: the files, largest
// first, the space freed, and which other selected files stay. Escape
// cancels, Return keeps the files only in iCloud.
WindowSheet {
    id: sheet

    required property RemoveDownloadSheetsModel model

    signal cancelRequested()
    signal confirmRequested()

    objectName: "removeDownloadSheet"
    onKeyPressed: event => {
        if (event.key === Qt.Key_Escape) {
            sheet.cancelRequested()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            sheet.confirmRequested()
            event.accepted = true
        }
    }

    ColumnLayout {
        implicitWidth: 580
        implicitHeight: 460
        spacing: 16

        ColumnLayout {
            spacing: 8
            Layout.preferredWidth: 532
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            Text {
                objectName: "removeDownloadSheet.title"
                text: sheet.model.confirmTitle
                font: AppStyle.pageTitle
                color: AppColors.textPrimary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Text {
                objectName: "removeDownloadSheet.explanation"
                text: sheet.model.confirmExplanation
                font: AppStyle.callout
                color: AppColors.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }

        ListView {
            objectName: "removeDownloadSheet.list"
            Layout.preferredWidth: 532
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 180
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            clip: true
            spacing: 12
            topMargin: 2
            bottomMargin: 2
            model: sheet.model.confirmCards
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            delegate: RemoveDownloadFileCard {
                required property var modelData
                required property int index
                objectName: "removeDownloadSheet.file." + index
                width: ListView.view.width - 14
                name: modelData.name
                location: modelData.location
                size: modelData.size
            }
        }

        ICloudOnlyNote {
            objectName: "removeDownloadSheet.note"
            visible: text !== ""
            Layout.preferredWidth: 532
            text: sheet.model.leftOutNote
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
        }

        RowLayout {
            spacing: 12
            Layout.preferredWidth: 532
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            Text {
                objectName: "removeDownloadSheet.sizeLine"
                text: sheet.model.sizeLine
                font: AppStyle.numbers(AppStyle.metadataEmphasis)
                color: AppColors.textSecondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            AppButton {
                objectName: "removeDownloadSheet.cancel"
                text: Strings.localized("Cancel")
                role: ButtonRole.Secondary
                onClicked: sheet.cancelRequested()
            }
            AppButton {
                objectName: "removeDownloadSheet.confirm"
                text: Strings.localized("Keep Only in iCloud")
                role: ButtonRole.Primary
                onClicked: sheet.confirmRequested()
            }
        }
    }
}
