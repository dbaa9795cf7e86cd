import QtQuick
import Vantorel

// The application's icon and name at the head of the sidebar, read as one
// element.
Row {
    id: mark

    property real iconSize: 30

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: Strings.localized("Brisklet")

    ApplicationIcon {
        objectName: "brandIcon"
        width: mark.iconSize
        height: mark.iconSize
        cornerRadius: 4
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
    Text {
        text: Strings.localized("Brisklet")
        font: AppStyle.sectionTitle
        color: AppColors.textPrimary
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
}
