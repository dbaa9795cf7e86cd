import QtQuick
import QtQuick.Layouts
import Vantorel

// One result category in a list: its symbol, title and size.
RowLayout {
    id: row

    property string symbol
    property string title
    property string formattedSize

    spacing: 10
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ", " + formattedSize

    Symbol {
        Layout.preferredWidth: 22
        systemImage: row.symbol
        size: 15
        color: AppColors.textSecondary
    }
    Text {
        Layout.fillWidth: true
        text: row.title
        font: AppStyle.body
        color: AppColors.textPrimary
        Accessible.ignored: true
    }
    Text {
        text: row.formattedSize
        font: AppStyle.monospaced(AppStyle.body)
        color: AppColors.textPrimary
        Accessible.ignored: true
    }
}
