import QtQuick
import Vantorel

// The title card the main window shows once per launch: the landscape comes
// into focus while the icon and the name fade in, with a short sound. It
// ends by itself, or at once on "Skip Intro" or Escape, and then calls
// `finished` once.
Item {
    id: intro

    // Tests give their own timeline; the view builds one otherwise.
    property LaunchIntroModel model: LaunchIntroModel {
        reduceMotion: Motion.reduced
    }

    signal finished()

    objectName: "launchIntro"
    implicitWidth: 980
    implicitHeight: 600
    clip: true

    Component.onCompleted: model.start()
    Component.onDestruction: model.stop()
    Connections {
        target: intro.model
        function onFinished() { intro.finished() }
    }

    LaunchIntroLandscape {
        objectName: "launchIntro.landscape"
        anchors.centerIn: parent
        width: Math.max(980, parent.width)
        height: Math.max(600, parent.height)
        // The blurred edges fall outside the window.
        scale: 1.07
        sharpness: 1 - intro.model.blurRadius / 12
        Behavior on sharpness {
            enabled: intro.model.phaseAnimationMilliseconds > 0
            NumberAnimation { duration: intro.model.phaseAnimationMilliseconds; easing.type: Easing.InOutQuad }
        }
    }

    Column {
        objectName: "launchIntro.logo"
        anchors.centerIn: parent
        spacing: 15
        opacity: intro.model.logoOpacity
        Behavior on opacity {
            enabled: intro.model.phaseAnimationMilliseconds > 0
            NumberAnimation { duration: intro.model.phaseAnimationMilliseconds; easing.type: Easing.InOutQuad }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 160
            scale: intro.model.iconScale
            Accessible.ignored: true
            Behavior on scale {
                enabled: intro.model.phaseAnimationMilliseconds > 0
                NumberAnimation { duration: intro.model.phaseAnimationMilliseconds; easing.type: Easing.InOutQuad }
            }

            // A soft green glow under the icon, offset down.
            Repeater {
                model: 4
                Rectangle {
                    required property int index
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: 8
                    width: 140 + index * 14
                    height: width
                    radius: width * 0.24
                    color: Qt.rgba(0.12, 0.45, 0.25, 0.1)
                }
            }
            ApplicationIcon {
                objectName: "launchIntro.icon"
                anchors.fill: parent
            }
        }
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: name.implicitWidth
            height: name.implicitHeight
            opacity: intro.model.nameOpacity
            Behavior on opacity {
                enabled: intro.model.phaseAnimationMilliseconds > 0
                NumberAnimation { duration: intro.model.phaseAnimationMilliseconds; easing.type: Easing.InOutQuad }
            }
            Text {
                x: 0
                y: 1
                text: name.text
                font: name.font
                color: Qt.rgba(0, 0, 0, 0.52)
                Accessible.ignored: true
            }
            Text {
                id: name
                objectName: "launchIntro.name"
                text: Strings.localized("Brisklet")
                font.pixelSize: 39
                font.weight: Font.DemiBold
                color: "white"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    AppButton {
        id: skip
        objectName: "launchIntro.skip"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        text: Strings.localized("Skip Intro")
        role: ButtonRole.Quiet
        onClicked: intro.model.skip()
        contentItem: Text {
            text: skip.text
            font: skip.font
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: height / 2
            color: Qt.rgba(1, 1, 1, skip.down ? 0.34 : skip.hovered ? 0.26 : 0.18)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.45)
        }
    }
    Shortcut {
        sequence: "Escape"
        enabled: intro.visible
        onActivated: intro.model.skip()
    }
}
