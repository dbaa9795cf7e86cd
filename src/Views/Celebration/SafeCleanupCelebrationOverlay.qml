import QtQuick
import QtQuick.Layouts
import Vantorel

// The full-window overlay that follows one cleanup to its end and stays as
// its result. Everything it shows comes from `controller`; this file lays it
// out and plays the changes the controller announces in its `animations`.
Item {
    id: overlay

    required property CelebrationController controller
    // The done button's object name; each presenter names its own.
    property string doneObjectName: "doneButton"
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

            CelebrationFigureHeader {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 560
                visible: overlay.controller.headerKind === "figure"
                controller: overlay.controller
                accent: overlay.celebrationAccent
            }
            CelebrationAdministratorPanel {
                objectName: "headerPanel"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 460
                visible: overlay.controller.panelPlace === "header"
                controller: overlay.controller
            }
            CompletionOutcomeHeader {
                objectName: "outcomeHeader"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 560
                visible: overlay.controller.outcomeTitle !== ""
                systemImage: overlay.controller.outcomeSymbol
                title: overlay.controller.outcomeTitle
                subtitle: overlay.controller.outcomeSubtitle
                note: overlay.controller.outcomeNote
                accent: overlay.celebrationAccent
            }

            // The results, under a header at the top.
            CelebrationAdministratorPanel {
                objectName: "resultsPanel"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 460
                visible: overlay.isComplete && overlay.controller.panelPlace === "results"
                controller: overlay.controller
            }
            CleanFailureCard {
                objectName: "failureCard"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: 520
                visible: overlay.isComplete && overlay.controller.headerAnchoredToTop
                         && overlay.controller.failureCardRows.length > 0
                failures: overlay.controller.failureCardRows
                showsHeader: overlay.controller.failureCardShowsHeader
                retryingIDs: overlay.controller.retryingIDs
                retryFailedIDs: overlay.controller.retryFailedIDs
                onOpenSettings: overlay.controller.openFullDiskAccessSettings()
                onRetry: id => overlay.controller.retryFailure(id)
                onRetryAll: overlay.controller.retryAllFailures()
                onShowInFinder: id => overlay.controller.showFailureInFinder(id)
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

                CelebrationAdministratorPanel {
                    objectName: "footerPanel"
                    Layout.alignment: Qt.AlignHCenter
                    visible: overlay.controller.panelPlace === "footer"
                    controller: overlay.controller
                }
                SupportNudgeCard {
                    objectName: "supportCard"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: 8
                    visible: overlay.isComplete && overlay.controller.hasSupportMilestone
                    // qmllint disable
                    milestoneBytes: overlay.controller.supportMilestoneBytes
                    // qmllint enable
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
                    role: ButtonRole.Primary
                    size: ButtonSize.Large
                    widthRule: ButtonWidthRule.Fixed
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
                    objectName: overlay.doneObjectName
                    Layout.alignment: Qt.AlignHCenter
                    role: overlay.controller.footerActionKind === "none" ? ButtonRole.Primary : ButtonRole.Secondary
                    size: ButtonSize.Large
                    widthRule: ButtonWidthRule.Fixed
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
        sourceComponent: confettiBurst
    }

    // Plays once each time the loader creates it.
    Component {
        id: confettiBurst

        CleanupCompletionConfettiBurst {
            color: AppColors.textPrimary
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
}
