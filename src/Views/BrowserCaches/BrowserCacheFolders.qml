pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Vantorel

// A browser's cache folders, one line each with what the folder holds, as
// its row on the page and its card in the confirmation list them.
ColumnLayout {
    id: list

    // The row's "folders": each with its "path" and "size" text.
    required property var folders
    // Each line is named after it: "<prefix>.folder.<n>".
    required property string namePrefix

    spacing: 1

    Repeater {
        model: list.folders
        delegate: RowLayout {
            id: line
            required property int index
            required property var modelData
            objectName: list.namePrefix + ".folder." + index
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: line.objectName + ".path"
                Layout.fillWidth: true
                text: line.modelData.path
                font: AppStyle.metadata
                color: AppColors.textSecondary
                elide: Text.ElideMiddle
            }
            Text {
                objectName: line.objectName + ".size"
                visible: text !== ""
                text: line.modelData.size
                font: AppStyle.metadata
                color: AppColors.textSecondary
            }
        }
    }
}
