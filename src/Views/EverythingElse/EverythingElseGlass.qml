import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The pane over the map while a measurement waits or runs, and for a moment
// after: a translucent fill (no blur is drawn by the software renderer) and
// a capsule with the ring or a spinner beside what is happening. It takes
// the pointer, so the tiles under it cannot be opened.
Item {
    id: glass

    required property EverythingElsePageModel page

    objectName: "everythingElse.glass"
    Accessible.role: Accessible.StaticText
    Accessible.name: page.glassSubtitle !== "" ? page.glassTitle + ", " + page.glassSubtitle : page.glassTitle

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
    }
    Rectangle {
        anchors.fill: parent
        color: AppColors.surfaceRaised
        opacity: 0.72
    }
    Rectangle {
        anchors.fill: parent
        color: AppColors.surfaceBase
        opacity: 0.3
    }
    Rectangle {
        id: capsule
        objectName: "everythingElse.capsule"
        anchors.centerIn: parent
        width: content.width + 12 + 24
        height: content.height + 24
        radius: height / 2
        color: AppColors.surfaceRaised
        border.width: 0.5
        border.color: AppColors.borderStrong

        Row {
            id: content
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            Item {
                width: 24
                height: 24
                anchors.verticalCenter: parent.verticalCenter
                EverythingElseRing {
                    objectName: "everythingElse.ring"
                    anchors.fill: parent
                    visible: glass.page.glassShowsRing
                    fraction: glass.page.ringFraction
                    ceiling: glass.page.ringCeiling
                }
                Basic.BusyIndicator {
                    objectName: "everythingElse.spinner"
                    anchors.fill: parent
                    visible: !glass.page.glassShowsRing
                    running: visible && Window.visibility !== Window.Minimized
                }
            }
            // The column eases to the width of its texts, never past 360.
            Item {
                id: texts
                objectName: "everythingElse.capsuleTexts"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(360, Math.max(title.implicitWidth, subtitle.visible ? subtitle.implicitWidth : 0))
                height: column.implicitHeight
                clip: true
                // Held by the item rather than inside the Behavior, whose
                // animation has no parent and would be the collector's.
                SpringNumberAnimation {
                    id: widthSpring
                    objectName: "everythingElse.capsuleWidthSpring"
                    response: 0.38
                    dampingFraction: 0.92
                }
                Behavior on width {
                    objectName: "everythingElse.capsuleWidthBehavior"
                    enabled: !Motion.reduced
                    animation: widthSpring
                }
                Column {
                    id: column
                    spacing: 2
                    RollingText {
                        id: title
                        objectName: "everythingElse.glassTitle"
                        value: glass.page.glassTitle
                        font: AppStyle.headline
                        color: AppColors.textPrimary
                    }
                    RollingText {
                        id: subtitle
                        objectName: "everythingElse.glassSubtitle"
                        visible: value !== ""
                        value: glass.page.glassSubtitle
                        font: AppStyle.metadata
                        color: AppColors.textSecondary
                    }
                }
            }
        }
    }
}
