import QtQuick
import QtQuick.Layouts
import Vantorel

// The bytes figure of the celebration with its checkmark: live progress
// while the cleanup runs, then the removal wording and the completion lines.
// Plays the changes its controller announces.
ColumnLayout {
    id: header
    objectName: "figureHeader"

    required property CelebrationController controller
    property color accent: AppColors.textPrimary
    readonly property var animations: controller.animations

    function duration(part) {
        const value = header.animations[part]
        return value === undefined ? 0 : value
    }

    spacing: 24

    CompletionCheckmarkBadge {
        objectName: "checkmark"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 88
        Layout.preferredHeight: 88
        color: header.accent
        progress: header.controller.checkmarkProgress
        scale: header.controller.checkmarkScale
        opacity: header.controller.checkmarkVisible ? 1 : 0
        Accessible.ignored: true

        Behavior on progress {
            NumberAnimation { duration: header.duration("checkmarkStroke"); easing.type: Easing.InOutQuad }
        }
        Behavior on scale {
            enabled: header.duration("checkmark") > 0
            SpringNumberAnimation { response: 0.35; dampingFraction: 0.7 }
        }
        Behavior on opacity {
            enabled: header.duration("checkmark") > 0 || header.duration("checkmarkFade") > 0
            NumberAnimation {
                duration: Math.max(header.duration("checkmarkFade"), header.duration("checkmark"))
                easing.type: Easing.InOutQuad
            }
        }
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 560
        spacing: 12

        Text {
            id: figure
            objectName: "figure"

            // qmllint disable
            property real shownBytes: header.controller.displayedBytes
            // qmllint enable

            Layout.alignment: Qt.AlignHCenter
            text: CelebrationTexts.bytesText(shownBytes)
            font: AppStyle.numbers(AppStyle.display)
            color: AppColors.textPrimary
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.Heading

            Behavior on shownBytes {
                NumberAnimation { duration: header.duration("figure"); easing.type: Easing.OutCubic }
            }
        }
        Text {
            objectName: "subtitle"
            Layout.alignment: Qt.AlignHCenter
            text: header.controller.subtitleText
            font: AppStyle.sectionTitle
            color: AppColors.textSecondary
            horizontalAlignment: Text.AlignHCenter
        }

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.max(lines.implicitWidth, 360)
            Layout.preferredHeight: lines.implicitHeight

            ColumnLayout {
                id: lines
                objectName: "completionLines"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                opacity: header.controller.completionLinesVisible ? 1 : 0
                Behavior on opacity {
                    NumberAnimation {
                        duration: header.duration("completionLines")
                        easing.type: Easing.InOutQuad
                    }
                }

                Text {
                    objectName: "partialLine"
                    Layout.alignment: Qt.AlignHCenter
                    visible: header.controller.partialLine !== ""
                    text: header.controller.partialLine
                    font: AppStyle.weight(AppStyle.body, Font.Medium)
                    color: AppColors.textSecondary
                }
                OnboardingSizeComparisonLine {
                    Layout.alignment: Qt.AlignHCenter
                    visible: header.controller.comparisonItems.length > 0
                    items: header.controller.comparisonItems
                    color: AppColors.textSecondary
                }
                CompletionTimeTagline {
                    objectName: "timeTagline"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    visible: header.controller.showsTimeTagline
                    elapsedSeconds: header.controller.elapsedSeconds
                    timeText: header.controller.timeText
                    boltFlashToken: header.controller.boltFlashToken
                }
            }

            // Lies over the completion lines without taking height.
            Column {
                objectName: "progressGroup"
                anchors.top: parent.top
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width
                spacing: 8
                opacity: header.controller.progressGroupVisible ? 1 : 0
                Accessible.role: Accessible.ProgressBar
                Accessible.name: header.controller.progressLabel
                Behavior on opacity {
                    NumberAnimation { duration: header.duration("progressGroup"); easing.type: Easing.OutQuad }
                }

                SweepingActivity {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 76
                    height: 36
                }
                Item {
                    id: bar

                    property real shownFraction: header.controller.displayedFraction
                    readonly property var gradient: AppColors.activityGradient

                    width: parent.width
                    height: 4
                    Behavior on shownFraction {
                        NumberAnimation { duration: header.duration("figure"); easing.type: Easing.OutCubic }
                    }

                    Rectangle {
                        anchors.fill: parent
                        radius: 2
                        color: AppColors.fillSecondaryPressed
                    }
                    Rectangle {
                        objectName: "progressFill"
                        height: parent.height
                        width: parent.width * Math.min(Math.max(bar.shownFraction, 0), 1)
                        radius: 2
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: bar.gradient.stops[0].color }
                            GradientStop {
                                position: 1
                                color: bar.gradient.stops[bar.gradient.stops.length - 1].color
                            }
                        }
                    }
                }
                Text {
                    objectName: "currentItem"
                    width: parent.width
                    text: header.controller.currentItemText
                    font: AppStyle.weight(AppStyle.body, Font.Medium)
                    color: AppColors.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                }
            }
        }
    }
}
