import QtQuick
import QtQuick.Layouts
import Vantorel

// The header of a cleanup that ends without a figure: a ringed symbol, a
// title, a subtitle that is never cut and, after a retry that changed
// nothing, a note.
ColumnLayout {
    id: header

    property string systemImage
    property string title
    property string subtitle
    property string note
    property color accent: AppColors.textPrimary

    spacing: 24

    CompletionOutcomeBadge {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 88
        Layout.preferredHeight: 88
        systemImage: header.systemImage
        color: header.accent
        Accessible.ignored: true
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 560
        spacing: 12

        Text {
            objectName: "outcomeTitle"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 560
            text: header.title
            font: AppStyle.title
            color: AppColors.textPrimary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
        }
        Text {
            objectName: "outcomeSubtitle"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 560
            text: header.subtitle
            font: AppStyle.weight(AppStyle.sectionTitle, Font.Normal)
            color: AppColors.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "outcomeNote"
            Layout.alignment: Qt.AlignHCenter
            visible: header.note !== ""
            text: header.note
            font: AppStyle.body
            color: AppColors.statusDangerText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
