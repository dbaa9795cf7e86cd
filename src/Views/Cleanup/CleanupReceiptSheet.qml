pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantorel

// A short receipt after a cleanup: what went to the Trash, what was removed
// directly, what failed or was skipped. Lines without a figure are left out.
WindowSheet {
    id: sheet

    property string heading
    property var lines: []
    property var lineKinds: []
    property bool appeared: false

    signal doneRequested()

    objectName: "receiptSheet"
    surface: AppColors.surfaceCard
    onKeyPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            sheet.doneRequested()
            event.accepted = true
        }
    }
    onOpened: {
        appeared = false
        appeared = true
    }
    onClosed: appeared = false

    Item {
        implicitWidth: Math.max(340, column.implicitWidth + 56)
        implicitHeight: column.implicitHeight + 56

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            spacing: 14

            Symbol {
                systemImage: "checkmark.circle.fill"
                size: 52
                color: AppColors.statusSafeText
                Layout.alignment: Qt.AlignHCenter
                Accessible.ignored: true
                scale: sheet.appeared || Motion.reduced ? 1 : 0.55
                opacity: sheet.appeared || Motion.reduced ? 1 : 0
                Behavior on scale {
                    enabled: !Motion.reduced
                    SpringAnimation { spring: 5; damping: 0.35 }
                }
                Behavior on opacity {
                    enabled: !Motion.reduced
                    NumberAnimation { duration: 250 }
                }
            }
            Text {
                objectName: "receiptSheet.heading"
                text: sheet.heading
                font.pixelSize: 22
                font.bold: true
                color: AppColors.textPrimary
                horizontalAlignment: Text.AlignHCenter
                Layout.alignment: Qt.AlignHCenter
            }
            Repeater {
                model: sheet.lines
                Text {
                    required property string modelData
                    required property int index
                    readonly property string kind: sheet.lineKinds[index] ?? ""
                    objectName: "receiptSheet.line." + kind
                    text: modelData
                    font.pixelSize: kind === "movedBytes" ? 17 : AppStyle.body.pixelSize
                    font.weight: kind === "movedBytes" ? Font.DemiBold : Font.Normal
                    color: kind === "failed" || kind === "skipped" ? AppColors.textSecondary : AppColors.textPrimary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Layout.alignment: Qt.AlignHCenter
                }
            }
            AppButton {
                objectName: "receiptSheet.done"
                text: Strings.localized("Done")
                role: ButtonRole.Primary
                Layout.alignment: Qt.AlignHCenter
                onClicked: sheet.doneRequested()
            }
        }
    }
}
