import QtQuick
import QtQuick.Layouts
import Vantorel

// One result category: its symbol, title and size across the full width,
// read as "App caches, 5.4 MB". It has no action.
RowLayout {
    id: row

    property string symbol
    property string title
    property string formattedSize

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ", " + formattedSize

    Symbol {
        Layout.preferredWidth: 18
        Layout.alignment: Qt.AlignVCenter
        systemImage: row.symbol
        size: 12
        color: AppColors.textTertiary
        Accessible.ignored: true
    }
    Text {
        objectName: "categoryTitle"
        text: row.title
        font: AppStyle.callout
        color: AppColors.textSecondary
        Accessible.ignored: true
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 4
    }
    Text {
        objectName: "categorySize"
        Layout.preferredWidth: 72
        horizontalAlignment: Text.AlignRight
        text: row.formattedSize
        font: AppStyle.numbers(AppStyle.callout)
        color: AppColors.textSecondary
        Accessible.ignored: true
    }
}
