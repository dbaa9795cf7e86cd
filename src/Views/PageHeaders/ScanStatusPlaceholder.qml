import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// What a tab's list area shows before the tab has results of its own: its
// scan running, waiting behind another step, or never run. `copy` names
// the tab's wording ("devTools", "largeFiles", "apps"); `isScanning` is the
// tab's own flag; `lastScanLine` is an optional extra line of the caller's.
Item {
    id: placeholder

    property QtObject store
    property string copy: "devTools"
    property bool isScanning
    property string lastScanLine

    readonly property alias model: status

    Accessible.role: Accessible.StaticText
    Accessible.name: status.title + ". " + status.detail
                     + (placeholder.lastScanLine !== "" ? ". " + placeholder.lastScanLine : "")

    ScanStatusPlaceholderModel {
        id: status
        store: placeholder.store
        copy: placeholder.copy
        isScanning: placeholder.isScanning
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 60
            height: 60
            Symbol {
                anchors.centerIn: parent
                visible: status.symbolName === "magnifyingGlass"
                systemImage: "magnifyingglass"
                size: 38
                color: AppColors.textSecondary
            }
            ScanningRing {
                anchors.fill: parent
                visible: status.symbolName === "scanningRing"
                symbol: status.ringSymbol
            }
            Basic.BusyIndicator {
                anchors.centerIn: parent
                visible: status.symbolName === "spinner"
                running: visible && placeholder.visible && Window.visibility !== Window.Minimized
                implicitWidth: 40
                implicitHeight: 40
            }
        }
        Text {
            objectName: "placeholderTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: status.title
            font: AppStyle.weight(AppStyle.sectionTitle, Font.Normal)
            color: AppColors.textPrimary
            Accessible.ignored: true
        }
        Text {
            objectName: "placeholderDetail"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: status.detail
            font: AppStyle.body
            color: AppColors.textSecondary
            Accessible.ignored: true
        }
        Text {
            width: parent.width
            visible: placeholder.lastScanLine !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: placeholder.lastScanLine
            font: AppStyle.callout
            color: AppColors.textSecondary
            Accessible.ignored: true
        }
    }
}
