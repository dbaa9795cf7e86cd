import QtQuick
import QtQuick.Layouts
import Vantorel

// A quiet note under the keep-only-in-iCloud lists: what else stays as it
// was. Read as one element, without the symbol.
Rectangle {
    id: note

    property string text

    implicitHeight: row.implicitHeight + 24
    radius: 6
    color: AppColors.fillSecondary
    Accessible.role: Accessible.StaticText
    Accessible.name: note.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        Symbol {
            systemImage: "info.circle"
            size: AppStyle.metadata.pixelSize
            color: AppColors.textSecondary
            Layout.alignment: Qt.AlignTop
            Accessible.ignored: true
        }
        Text {
            objectName: note.objectName + ".text"
            text: note.text
            font: AppStyle.metadata
            color: AppColors.textSecondary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
}
