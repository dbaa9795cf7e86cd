import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The sidebar's card for deleted-app reviews that cannot work: what is
// wrong with the background watcher, the button that fixes it and the one
// that turns the reviews off. It takes no room at all while the watcher is
// healthy or the reviews are off.
Rectangle {
    id: notice

    // The shared removed-app monitor; none in tests, which set the model's
    // health themselves.
    property QtObject monitor: null
    readonly property WatcherNoticeModel model: WatcherNoticeModel {
        monitor: notice.monitor
    }

    objectName: "watcherNotice"
    visible: opacity > 0
    opacity: model.showsCard ? 1 : 0
    implicitHeight: model.showsCard ? column.implicitHeight + 24 : 0
    radius: 14
    color: AppColors.fillSecondary
    border.width: 0.5
    border.color: Qt.alpha(AppColors.statusCheckText, 0.35)
    Behavior on opacity {
        enabled: !Motion.reduced
        NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
    }
    Accessible.role: Accessible.Grouping
    Accessible.name: notice.model.title

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: notice.width - 24
        spacing: 0

        RowLayout {
            spacing: 6
            Layout.fillWidth: true
            Symbol {
                systemImage: "exclamationmark.triangle.fill"
                size: 11
                font.weight: Font.DemiBold
                color: AppColors.statusCheckText
                Accessible.ignored: true
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
            }
            Text {
                objectName: "watcherNotice.title"
                text: notice.model.title
                font: AppStyle.weight(AppStyle.callout, Font.DemiBold)
                color: AppColors.textPrimary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
        Text {
            objectName: "watcherNotice.message"
            text: notice.model.message
            font: AppStyle.metadataEmphasis
            color: AppColors.textSecondary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.topMargin: 4
        }
        AppButton {
            id: fixButton
            objectName: "watcherNotice.fix"
            text: notice.model.fixTitle
            role: ButtonRole.Primary
            enabled: !notice.model.isRestarting
            Layout.fillWidth: true
            Layout.topMargin: 12
            Accessible.name: text
            onClicked: notice.model.fix()
            contentItem: Item {
                implicitWidth: fixRow.implicitWidth
                implicitHeight: fixRow.implicitHeight
                Row {
                    id: fixRow
                    anchors.centerIn: parent
                    spacing: 6
                    Item {
                        objectName: "watcherNotice.busy"
                        visible: notice.model.isRestarting
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                        Basic.BusyIndicator {
                            anchors.centerIn: parent
                            visible: !Motion.reduced
                            running: visible && Window.visibility !== Window.Minimized
                            scale: 0.62
                            width: 24
                            height: 24
                        }
                        Symbol {
                            anchors.centerIn: parent
                            visible: Motion.reduced
                            systemImage: "clock"
                            size: 11
                            color: fixButton.foregroundColor
                        }
                    }
                    Text {
                        text: fixButton.text
                        font: fixButton.font
                        color: fixButton.foregroundColor
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
        AppButton {
            id: turnOff
            objectName: "watcherNotice.turnOff"
            text: notice.model.turnOffTitle
            role: ButtonRole.Quiet
            size: ButtonSize.Small
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            Basic.ToolTip.visible: turnOff.hovered
            Basic.ToolTip.delay: 800
            Basic.ToolTip.text: notice.model.turnOffHelp
            onClicked: notice.model.turnOff()
        }
    }
}
