import QtQuick
import QtQuick.Layouts
import Vantorel

// The line that heads every screen of the self-uninstall sheet: a picture,
// the headline and, when given, a line below it. The sheet chooses every
// value; the picture's symbol and colours come from its view model.
RowLayout {
    id: hero

    // "app" draws the application's own icon; any other picture is a
    // status circle with `symbol` in `glyphColor` on `fillColor`.
    property string icon: "app"
    property string symbol
    property string glyphColor
    property string fillColor
    property string title
    // Empty: no second line.
    property string subtitle

    spacing: 12
    Accessible.role: Accessible.Heading
    Accessible.name: subtitle !== "" ? title + ", " + subtitle : title

    Item {
        Layout.preferredWidth: 40
        Layout.preferredHeight: 40
        Layout.alignment: Qt.AlignVCenter
        Accessible.ignored: true

        ApplicationIcon {
            objectName: "selfUninstallHero.appIcon"
            anchors.fill: parent
            cornerRadius: 0
            visible: hero.icon === "app"
        }
        Rectangle {
            objectName: "selfUninstallHero.statusCircle"
            anchors.fill: parent
            visible: hero.icon !== "app"
            radius: width / 2
            antialiasing: true
            color: hero.fillColor !== "" ? AppColors.named(hero.fillColor, AppColors.isDark) : "transparent"

            Symbol {
                objectName: "selfUninstallHero.statusSymbol"
                anchors.centerIn: parent
                systemImage: hero.symbol
                size: 17
                font.weight: Font.Bold
                color: hero.glyphColor !== "" ? AppColors.named(hero.glyphColor, AppColors.isDark) : "transparent"
            }
        }
    }

    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter

        Text {
            objectName: "selfUninstallHero.title"
            text: hero.title
            font: AppStyle.pageTitle
            color: AppColors.textPrimary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Text {
            objectName: "selfUninstallHero.subtitle"
            visible: hero.subtitle !== ""
            text: hero.subtitle
            font: AppStyle.callout
            color: AppColors.textSecondary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
}
