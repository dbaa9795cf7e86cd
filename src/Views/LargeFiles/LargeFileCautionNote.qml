import QtQuick
import QtQuick.Layouts
import Vantorel

// A tinted box with a warning triangle beside its content, for the warnings
// of the large-file sheets. Read as one element, without the symbol.
Rectangle {
    id: note

    default property alias content: holder.data

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 24
    radius: 6
    color: AppColors.statusCheckFill
    Accessible.role: Accessible.StaticText

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        Symbol {
            systemImage: "exclamationmark.triangle.fill"
            size: AppStyle.metadata.pixelSize
            color: AppColors.statusCheckText
            Layout.alignment: Qt.AlignTop
            Accessible.ignored: true
        }
        ColumnLayout {
            id: holder
            spacing: 2
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
        }
    }
}
