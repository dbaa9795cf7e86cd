import QtQuick
import QtQuick.Layouts
import Vantorel

// The boxed list of the self-uninstall sheet: its rows stacked 12 points
// apart on a rounded fill, as wide as the sheet allows.
Rectangle {
    id: list

    default property alias content: rows.data

    Layout.fillWidth: true
    implicitHeight: rows.implicitHeight + 24
    radius: 8
    color: AppColors.fillSecondary

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
    }
}
