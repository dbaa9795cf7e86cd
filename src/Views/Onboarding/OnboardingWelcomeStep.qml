import QtQuick
import QtQuick.Layouts
import Vantorel

// The first onboarding screen: the application's icon and its name.
Item {
    id: step

    objectName: "onboarding.welcome"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(520, step.width)
        spacing: 32

        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 148
            implicitHeight: 148
            Accessible.ignored: true

            // The shadow: a soft dark copy offset left and down.
            Rectangle {
                x: -8 + 10
                y: 8 + 10
                width: 128
                height: 128
                radius: 30
                color: Qt.rgba(0, 0, 0, 0.15)
            }
            ApplicationIcon {
                objectName: "onboarding.welcome.icon"
                anchors.fill: parent
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: -4
            Accessible.role: Accessible.StaticText
            Accessible.name: Strings.localized("Welcome to Brisklet")

            Text {
                Layout.alignment: Qt.AlignHCenter
                horizontalAlignment: Text.AlignHCenter
                text: Strings.localized("Welcome to")
                font: AppStyle.weight(AppStyle.sectionTitle, Font.Medium)
                color: Qt.rgba(AppColors.textPrimary.r, AppColors.textPrimary.g, AppColors.textPrimary.b, 0.8)
                Accessible.ignored: true
            }
            Text {
                objectName: "onboarding.welcome.name"
                Layout.alignment: Qt.AlignHCenter
                horizontalAlignment: Text.AlignHCenter
                text: Strings.localized("Brisklet")
                font: AppStyle.weight(AppStyle.display, Font.DemiBold)
                color: AppColors.textPrimary
                Accessible.ignored: true
            }
        }
    }
}
