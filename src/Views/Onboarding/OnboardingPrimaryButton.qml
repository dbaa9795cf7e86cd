import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The primary button of onboarding screens, 240 points wide: an optional
// symbol before the title and, after it, a spinner while loading (a clock
// when motion is reduced) or an optional symbol. Return presses it, except
// while it loads, when it takes no input at all.
AppButton {
    id: button

    property string leadingSystemImage
    property bool isLoading: false

    role: ButtonRole.Primary
    size: ButtonSize.Large
    widthRule: ButtonWidthRule.Fixed
    fixedWidth: 240
    enabled: !isLoading
    Accessible.name: text

    contentItem: Item {
        implicitWidth: line.implicitWidth
        implicitHeight: line.implicitHeight

        Row {
            id: line
            anchors.centerIn: parent
            spacing: 8

            Symbol {
                visible: button.leadingSystemImage !== ""
                systemImage: button.leadingSystemImage
                size: 12
                color: button.foregroundColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: button.objectName === "" ? "" : button.objectName + ".title"
                text: button.text
                font: button.font
                color: button.foregroundColor
                maximumLineCount: 1
                anchors.verticalCenter: parent.verticalCenter
            }
            Symbol {
                visible: button.isLoading ? Motion.reduced : button.systemImage !== ""
                systemImage: button.isLoading ? "clock" : button.systemImage
                size: 12
                color: button.foregroundColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Item {
                visible: button.isLoading && !Motion.reduced
                width: 13
                height: 13
                anchors.verticalCenter: parent.verticalCenter
                Basic.BusyIndicator {
                    anchors.centerIn: parent
                    width: 21
                    height: 21
                    scale: 0.62
                    running: parent.visible && Window.visibility !== Window.Minimized
                }
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: button.visible && button.enabled
        onActivated: button.clicked()
    }
}
