import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// One row of the self-uninstall sheet's lists: a part of the application
// or a step of the removal, with its symbol, title, an optional detail in
// the danger colour, an optional fix button and its status mark. The
// sheet's view model gives every value; the row only reports the fix.
RowLayout {
    id: row

    property string symbol
    property string title
    // "" for a row that only lists a part, else the step's state.
    property string stateName
    property bool isActive: false
    property string detail
    // Empty: no fix button.
    property string fixTitle
    property string statusSymbol
    property string statusColor
    property string accessibilityStatus

    signal fixRequested()

    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: detail !== "" ? title + ", " + detail : title
    Accessible.description: accessibilityStatus

    Symbol {
        systemImage: row.symbol
        size: 13
        color: AppColors.textTertiary
        Layout.preferredWidth: 18
        Accessible.ignored: true
    }

    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true

        Text {
            objectName: "selfUninstallFactRow.title"
            text: row.title
            font: AppStyle.callout
            color: row.isActive ? AppColors.textPrimary : AppColors.textSecondary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Text {
            objectName: "selfUninstallFactRow.detail"
            visible: row.detail !== ""
            text: row.detail
            font: AppStyle.metadata
            color: AppColors.statusDangerText
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    // The flexible space: the column above takes what is left, and this
    // keeps at least 8 points before the button or the mark.
    Item {
        Layout.preferredWidth: 8
        Layout.minimumWidth: 8
    }

    AppButton {
        objectName: "selfUninstallFactRow.fix"
        visible: row.fixTitle !== ""
        text: row.fixTitle
        role: ButtonRole.Quiet
        size: ButtonSize.Small
        widthRule: ButtonWidthRule.Fit
        onClicked: row.fixRequested()
    }

    // The status mark; a change of state cross-fades in 0.15 seconds.
    Item {
        objectName: "selfUninstallFactRow.status"
        Layout.preferredWidth: 16
        Layout.preferredHeight: 16
        Accessible.ignored: true

        Basic.BusyIndicator {
            objectName: "selfUninstallFactRow.spinner"
            anchors.fill: parent
            padding: 0
            running: row.stateName === "working"
            opacity: running ? 1 : 0
            Behavior on opacity {
                enabled: !Motion.reduced
                NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
            }
        }
        Symbol {
            id: mark
            // A mark that leaves fades out as it was.
            property string shownSymbol
            property string shownColor
            Binding on shownSymbol {
                when: row.statusSymbol !== ""
                value: row.statusSymbol
            }
            Binding on shownColor {
                when: row.statusSymbol !== ""
                value: row.statusColor
            }

            objectName: "selfUninstallFactRow.mark"
            anchors.centerIn: parent
            systemImage: shownSymbol
            size: 11
            font.weight: Font.Bold
            color: shownColor !== "" ? AppColors.named(shownColor, AppColors.isDark) : "transparent"
            visible: opacity > 0
            opacity: row.statusSymbol !== "" ? 1 : 0
            Behavior on opacity {
                enabled: !Motion.reduced
                NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
            }
        }
    }
}
