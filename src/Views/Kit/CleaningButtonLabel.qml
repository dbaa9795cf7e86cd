import QtQuick
import Vantorel

// The label of a clean or remove button: its symbol (if any) and title,
// the symbol replaced by the sweeping broom while the cleanup runs. The
// title (a localisation key) rolls when it changes, such as a running count.
Row {
    id: label

    property string title
    property string systemImage
    property bool isCleaning: false
    property font font: AppStyle.headline
    property color color: AppColors.textPrimary

    spacing: 8

    SweepingActivity {
        objectName: "broom"
        visible: label.isCleaning
        width: 25
        height: 15
        anchors.verticalCenter: parent.verticalCenter
    }
    Symbol {
        objectName: "symbol"
        visible: !label.isCleaning && label.systemImage !== ""
        systemImage: label.systemImage
        size: label.font.pixelSize
        color: label.color
        anchors.verticalCenter: parent.verticalCenter
    }
    RollingText {
        objectName: "title"
        value: Strings.localized(label.title)
        font: label.font
        color: label.color
        anchors.verticalCenter: parent.verticalCenter
    }
}
