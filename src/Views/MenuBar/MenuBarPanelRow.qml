import QtQuick
import QtQuick.Layouts
import Vantorel

// One action row of the tray panel: its title across the full width, a
// selection-coloured fill under the pointer while enabled, and the
// secondary colour at 0.35 while disabled.
Item {
    id: row

    property string title
    property bool rowEnabled: true

    signal triggered()

    readonly property bool hovering: hover.hovered && row.rowEnabled

    implicitHeight: Math.max(24, label.implicitHeight + 12)
    Layout.fillWidth: true
    Layout.leftMargin: 6
    Layout.rightMargin: 6
    enabled: rowEnabled
    Accessible.role: Accessible.MenuItem
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: AppColors.actionPrimary
        visible: row.hovering
    }
    Text {
        id: label
        anchors.left: parent.left
        anchors.right: parent.right
        // Inset a little less than a native menu's, so every title fits on
        // one line in this desktop's wider fonts; a longer translation
        // breaks the line rather than losing its end.
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        font: AppStyle.body
        wrapMode: Text.Wrap
        color: !row.rowEnabled ? AppColors.textSecondary : row.hovering ? AppColors.onActionPrimary : AppColors.textPrimary
        opacity: row.rowEnabled ? 1 : 0.35
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: row.triggered() }
}
