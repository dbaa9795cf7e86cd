import QtQuick
import QtQuick.Layouts
import Vantorel

// The guide's content: a pointing hand with the title, the numbered steps,
// and a footer with Cancel.
Rectangle {
    id: guide

    property string title
    property var steps: []

    signal cancel()

    implicitHeight: column.implicitHeight + 32
    radius: 8
    color: AppColors.surfaceRaised
    border.width: 1
    border.color: AppColors.borderSubtle

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: guide.width - 32
        spacing: 12

        RowLayout {
            spacing: 8
            Symbol {
                systemImage: "hand.point.left.fill"
                size: 13
                color: AppColors.textSecondary
            }
            Text {
                objectName: "guide.title"
                Layout.fillWidth: true
                text: guide.title
                font: AppStyle.headline
                color: AppColors.textPrimary
                wrapMode: Text.WordWrap
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Repeater {
                model: guide.steps
                delegate: RowLayout {
                    id: stepRow
                    required property int index
                    required property string modelData
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        objectName: "guide.number." + stepRow.index
                        Layout.alignment: Qt.AlignTop
                        text: Strings.localized("%1.").arg(stepRow.index + 1)
                        font: AppStyle.numbers(AppStyle.weight(AppStyle.callout, Font.DemiBold))
                        color: AppColors.textSecondary
                    }
                    Text {
                        objectName: "guide.step." + stepRow.index
                        Layout.fillWidth: true
                        text: stepRow.modelData
                        font: AppStyle.callout
                        color: AppColors.textPrimary
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Text {
                objectName: "guide.footer"
                Layout.fillWidth: true
                text: Strings.localized("Brisklet carries on by itself once that's done.")
                font: AppStyle.metadata
                color: AppColors.textTertiary
                wrapMode: Text.WordWrap
            }
            AppButton {
                objectName: "guide.cancel"
                text: Strings.localized("Cancel")
                role: ButtonRole.Quiet
                size: ButtonSize.Small
                onClicked: guide.cancel()
            }
        }
    }
}
