import QtQuick
import QtQuick.Layouts
import Vantorel

// The full-window overlay that follows one cleanup to its end and stays as
// its result. Everything it shows comes from `controller`; this file lays it
// out and plays the changes the controller announces in its `animations`.
Item {
    id: overlay

    required property CelebrationController controller
    // The checkmark, the outcome badges and the confetti share the text colour.
    readonly property color celebrationAccent: AppColors.textPrimary
    readonly property var animations: controller.animations
    readonly property bool isComplete: controller.isComplete

    function duration(part) {
        const value = overlay.animations[part]
        return value === undefined ? 0 : value
    }

    Component.onCompleted: overlay.controller.appear()
    Component.onDestruction: overlay.controller.disappear()

    Rectangle {
        anchors.fill: parent
        color: AppColors.scrim
    }

    Rectangle {
        id: sheet
        anchors.fill: parent
        color: AppColors.surfaceBase
        Accessible.role: Accessible.Pane

        // Clicks stop at the sheet: nothing underneath reacts while it is up.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 52
            anchors.rightMargin: 52
            anchors.topMargin: 44
            anchors.bottomMargin: 44
            spacing: 24

            Item {
                Layout.fillHeight: true
                visible: !overlay.controller.headerAnchoredToTop
            }

            Loader {
                id: header
                objectName: "header"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: overlay.controller.headerKind === "administrator" ? 460 : 560
                Layout.preferredWidth: item ? item.implicitWidth : 0
                sourceComponent: overlay.controller.headerKind === "figure" ? figureHeader
                               : overlay.controller.headerKind === "administrator" ? administratorPanel : outcomeHeader
                // Each new header fades in over the one it replaces.
                onLoaded: if (overlay.duration("header") > 0) headerFade.restart()

                NumberAnimation {
                    id: headerFade
                    target: header
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: overlay.duration("header")
                    easing.type: Easing.InOutQuad
                }
            }

            Loader {
                objectName: "resultsPanel"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 460
                active: overlay.isComplete && overlay.controller.headerAnchoredToTop
                        && overlay.controller.panelPlace === "results"
                visible: active
                sourceComponent: administratorPanel
            }
            Loader {
                objectName: "resultsCard"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 520
                active: overlay.isComplete && overlay.controller.headerAnchoredToTop
                        && overlay.controller.failureCardRows.length > 0
                visible: active
                sourceComponent: failureCard
            }

            Item {
                Layout.fillHeight: true
            }

            ColumnLayout {
                id: footer
                objectName: "footer"
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                opacity: overlay.controller.footerVisible ? 1 : 0
                Behavior on opacity {
                    NumberAnimation { duration: overlay.duration("footer"); easing.type: Easing.InOutQuad }
                }

                Loader {
                    objectName: "footerPanel"
                    Layout.alignment: Qt.AlignHCenter
                    active: overlay.controller.panelPlace === "footer"
                    visible: active
                    sourceComponent: administratorPanel
                }
                SupportNudgeCard {
                    objectName: "supportCard"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: 8
                    visible: overlay.isComplete && overlay.controller.hasSupportMilestone
                    milestoneBytes: overlay.controller.supportMilestoneBytes
                    linkOpened: overlay.controller.supportLinkOpened
                    onOpenLink: overlay.controller.openSupportLink()
                }
                FooterReminder {
                    objectName: "trashReminder"
                    visible: overlay.controller.reservesTrashDisclaimerSpace
                    systemImage: "trash"
                    text: Strings.localized("Empty your Trash to reclaim this space.")
                }
                FooterReminder {
                    objectName: "ownershipWarning"
                    visible: overlay.controller.showsOwnershipWarning
                    systemImage: "key"
                    text: Strings.localized("Emptying the Trash may ask for your password.")
                }
                Repeater {
                    model: overlay.controller.notes
                    delegate: Text {
                        required property string modelData
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: 420
                        text: modelData
                        font: AppStyle.metadata
                        color: AppColors.textTertiary
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        maximumLineCount: 6
                    }
                }
                AppButton {
                    objectName: "footerAction"
                    Layout.alignment: Qt.AlignHCenter
                    visible: overlay.controller.footerActionKind !== "none"
                    role: "primary"
                    size: "large"
                    widthRule: "fixed"
                    fixedWidth: 300
                    enabled: overlay.controller.footerVisible && !overlay.controller.isRetrying
                    text: overlay.controller.isRetrying ? "" : overlay.controller.footerActionTitle
                    onClicked: overlay.controller.performFooterAction()

                    ScanningRing {
                        visible: overlay.controller.isRetrying
                        anchors.centerIn: parent
                        width: 13
                        height: 13
                        compact: true
                    }
                }
                AppButton {
                    objectName: "doneButton"
                    Layout.alignment: Qt.AlignHCenter
                    role: overlay.controller.footerActionKind === "none" ? "primary" : "secondary"
                    size: "large"
                    widthRule: "fixed"
                    fixedWidth: 300
                    enabled: overlay.controller.footerVisible
                    text: Strings.localized(overlay.controller.doneTitle)
                    onClicked: overlay.controller.done()
                }
                SupportFooterLink {
                    objectName: "supportLink"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    Layout.maximumWidth: 420
                    visible: overlay.isComplete && overlay.controller.hasSupportFooterLine
                    prefix: overlay.controller.supportLinePrefix
                    linkText: overlay.controller.supportLineLinkText
                    linkOpened: overlay.controller.supportLinkOpened
                    onOpenLink: overlay.controller.openSupportLink()
                }
            }
        }
    }

    // Return runs the primary button of the footer, Escape the done button
    // when it is the secondary one.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: overlay.controller.footerVisible
                 && (overlay.controller.footerActionKind === "none" || !overlay.controller.isRetrying)
        onActivated: overlay.controller.footerActionKind === "none" ? overlay.controller.done()
                                                                    : overlay.controller.performFooterAction()
    }
    Shortcut {
        sequence: "Escape"
        enabled: overlay.controller.footerVisible && overlay.controller.footerActionKind !== "none"
        onActivated: overlay.controller.done()
    }

    // Above the sheet, so it is seen; it takes no clicks and is not read out.
    Loader {
        objectName: "confetti"
        anchors.fill: parent
        active: overlay.controller.showsConfetti
        enabled: false
        Accessible.ignored: true
        sourceComponent: CleanupCompletionConfettiBurst {
            color: overlay.celebrationAccent
        }
    }

    component FooterReminder: Row {
        id: reminder

        property string systemImage
        property string text

        Layout.alignment: Qt.AlignHCenter
        spacing: 6

        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            systemImage: reminder.systemImage
            size: 13
            color: AppColors.textTertiary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: reminder.text
            font: AppStyle.weight(AppStyle.body, Font.Medium)
            color: AppColors.textTertiary
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Component {
        id: figureHeader

        ColumnLayout {
            objectName: "figureHeader"
            spacing: 24

            CompletionCheckmarkBadge {
                objectName: "checkmark"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 88
                Layout.preferredHeight: 88
                color: overlay.celebrationAccent
                progress: overlay.controller.checkmarkProgress
                scale: overlay.controller.checkmarkScale
                opacity: overlay.controller.checkmarkVisible ? 1 : 0
                Accessible.ignored: true

                Behavior on progress {
                    NumberAnimation { duration: overlay.duration("checkmarkStroke"); easing.type: Easing.InOutQuad }
                }
                Behavior on scale {
                    enabled: overlay.duration("checkmark") > 0
                    SpringNumberAnimation { response: 0.35; dampingFraction: 0.7 }
                }
                Behavior on opacity {
                    enabled: overlay.duration("checkmark") > 0 || overlay.duration("checkmarkFade") > 0
                    NumberAnimation {
                        duration: Math.max(overlay.duration("checkmarkFade"), overlay.duration("checkmark"))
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

                    property real shownBytes: overlay.controller.displayedBytes

                    Layout.alignment: Qt.AlignHCenter
                    text: CelebrationTexts.bytesText(shownBytes)
                    font: AppStyle.numbers(AppStyle.display)
                    color: AppColors.textPrimary
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.role: Accessible.Heading

                    Behavior on shownBytes {
                        NumberAnimation { duration: overlay.duration("figure"); easing.type: Easing.OutCubic }
                    }
                }
                Text {
                    objectName: "subtitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: overlay.controller.subtitleText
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
                        opacity: overlay.controller.completionLinesVisible ? 1 : 0
                        Behavior on opacity {
                            NumberAnimation {
                                duration: overlay.duration("completionLines")
                                easing.type: Easing.InOutQuad
                            }
                        }

                        Text {
                            objectName: "partialLine"
                            Layout.alignment: Qt.AlignHCenter
                            visible: overlay.controller.partialLine !== ""
                            text: overlay.controller.partialLine
                            font: AppStyle.weight(AppStyle.body, Font.Medium)
                            color: AppColors.textSecondary
                        }
                        OnboardingSizeComparisonLine {
                            Layout.alignment: Qt.AlignHCenter
                            visible: overlay.controller.comparisonItems.length > 0
                            items: overlay.controller.comparisonItems
                            color: AppColors.textSecondary
                        }
                        CompletionTimeTagline {
                            objectName: "timeTagline"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: 8
                            visible: overlay.controller.showsTimeTagline
                            elapsedSeconds: overlay.controller.elapsedSeconds
                            timeText: overlay.controller.timeText
                            boltFlashToken: overlay.controller.boltFlashToken
                        }
                    }

                    // Lies over the completion lines without taking height.
                    Column {
                        objectName: "progressGroup"
                        anchors.top: parent.top
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width
                        spacing: 8
                        opacity: overlay.controller.progressGroupVisible ? 1 : 0
                        Accessible.role: Accessible.ProgressBar
                        Accessible.name: overlay.controller.progressLabel
                        Behavior on opacity {
                            NumberAnimation { duration: overlay.duration("progressGroup"); easing.type: Easing.OutQuad }
                        }

                        SweepingActivity {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 76
                            height: 36
                        }
                        Item {
                            id: bar

                            property real shownFraction: overlay.controller.displayedFraction
                            readonly property var gradient: AppColors.activityGradient

                            width: parent.width
                            height: 4
                            Behavior on shownFraction {
                                NumberAnimation { duration: overlay.duration("figure"); easing.type: Easing.OutCubic }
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
                            text: overlay.controller.currentItemText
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
    }

    Component {
        id: outcomeHeader

        CompletionOutcomeHeader {
            objectName: "outcomeHeader"
            systemImage: overlay.controller.outcomeSymbol
            title: overlay.controller.outcomeTitle
            subtitle: overlay.controller.outcomeSubtitle
            note: overlay.controller.outcomeNote
            accent: overlay.celebrationAccent
        }
    }

    Component {
        id: administratorPanel

        NeedsAdministratorPanel {
            items: overlay.controller.administratorItems
            isHelperEnabled: overlay.controller.isHelperEnabled
            isHelperUnresponsive: overlay.controller.isHelperUnresponsive
            needsApproval: overlay.controller.helperNeedsApproval
            isWorking: overlay.controller.administratorWorking
            onPrimaryAction: overlay.controller.handleAdministratorAction()
            onRevealInFinder: overlay.controller.revealAdministratorItemInFinder()
        }
    }

    Component {
        id: failureCard

        CleanFailureCard {
            objectName: "failureCard"
            failures: overlay.controller.failureCardRows
            showsHeader: overlay.controller.failureCardShowsHeader
            retryingIDs: overlay.controller.retryingIDs
            retryFailedIDs: overlay.controller.retryFailedIDs
            onOpenSettings: overlay.controller.openFullDiskAccessSettings()
            onRetry: id => overlay.controller.retryFailure(id)
            onRetryAll: overlay.controller.retryAllFailures()
            onShowInFinder: id => overlay.controller.showFailureInFinder(id)
        }
    }
}
