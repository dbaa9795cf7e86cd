import QtQuick
import QtQuick.Layouts
import Vantorel

// A switch with its label. The switch shows what the store holds: after a
// toggle it follows `on` again, so a refused change springs back.
RowLayout {
    id: row

    property string title
    property bool on
    property alias switchName: toggle.objectName

    signal toggledTo(bool on)

    Layout.fillWidth: true
    spacing: 10

    Text {
        Layout.fillWidth: true
        text: row.title
        font: AppStyle.body
        color: row.enabled ? AppColors.textPrimary : AppColors.textTertiary
        // One line: a wrapping label reports its height at no width and
        // leaves the row taller than it is drawn.
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    SettingsSwitch {
        id: toggle
        Layout.alignment: Qt.AlignVCenter
        checked: row.on
        Accessible.name: row.title
        onToggled: {
            row.toggledTo(checked)
            checked = Qt.binding(() => row.on)
        }
    }
}
