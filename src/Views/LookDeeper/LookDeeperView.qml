pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Vantorel

// The invitation to grant Full Disk Access: what access unlocks, what
// Brisklet promises, the grant button and "Not now". While on screen it
// probes the access once a second; in the sheet a grant selects the
// Overview and closes, in onboarding it looks deeper and reveals what the
// locked places held.
Item {
    id: view

    required property QtObject store
    // In the onboarding flow rather than in the sheet over the window.
    property bool isOnboarding: false
    property bool didClean: false

    signal notNow()
    signal finished()
    signal openSettings()

    readonly property alias model: invitation

    implicitWidth: 620
    implicitHeight: content.implicitHeight

    LookDeeperModel {
        id: invitation
        store: view.store
        isOnboarding: view.isOnboarding
        didClean: view.didClean
        onNotNowRequested: view.notNow()
        onFinished: view.finished()
        onSettingsOpened: view.openSettings()
    }
    Component.onCompleted: invitation.appear()
    Component.onDestruction: invitation.disappear()

    Keys.onEscapePressed: invitation.notNow()
    focus: true

    Item {
        id: content
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 620)
        implicitHeight: Math.max(asking.implicitHeight, scanning.implicitHeight, revealed.implicitHeight)

        Behavior on opacity { enabled: !Motion.reduced; NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }

        // ---- Asking ----
        ColumnLayout {
            id: asking
            objectName: "lookDeeper.asking"
            width: parent.width
            visible: invitation.phaseName === "asking"
            spacing: 24

            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    visible: !view.isOnboarding
                    width: 56
                    height: 56
                    radius: 17
                    color: AppColors.statusSafeFill
                    Symbol {
                        anchors.centerIn: parent
                        systemImage: "shield.lefthalf.filled"
                        size: 29
                        color: AppColors.statusSafeText
                    }
                }
                OnboardingStepTitle {
                    Layout.fillWidth: true
                    text: Strings.localized("Want Brisklet to look deeper?")
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    lineHeight: 1.1
                    text: invitation.leadText
                    font: AppStyle.weight(AppStyle.sectionTitle, Font.Normal)
                    color: AppColors.textSecondary
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Repeater {
                    model: [
                        { symbol: "square.stack.3d.up", text: Strings.localized("App Store app caches") },
                        { symbol: "doc.text.magnifyingglass", text: Strings.localized("Big forgotten files") },
                        { symbol: "shippingbox", text: Strings.localized("Deleted apps' leftovers") }
                    ]
                    delegate: Rectangle {
                        id: tile
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(88, tileColumn.implicitHeight + 24)
                        radius: 14
                        color: AppColors.surfaceCard
                        border.width: 1
                        border.color: AppColors.borderSubtle
                        Accessible.role: Accessible.StaticText
                        Accessible.name: tile.modelData.text
                        Column {
                            id: tileColumn
                            anchors.centerIn: parent
                            width: parent.width - 24
                            spacing: 8
                            Symbol {
                                anchors.horizontalCenter: parent.horizontalCenter
                                height: 24
                                systemImage: tile.modelData.symbol
                                size: 20
                                color: AppColors.textSecondary
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: tile.modelData.text
                                font: AppStyle.callout
                                color: AppColors.textPrimary
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                Flow {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: parent.width
                    spacing: 24
                    Repeater {
                        model: [
                            { symbol: "eye", text: Strings.localized("Only cleans when you say") },
                            { symbol: "icloud.slash", text: Strings.localized("Nothing leaves your Mac") },
                            { symbol: "trash", text: Strings.localized("Everything goes to the Trash") }
                        ]
                        delegate: Row {
                            id: promise
                            required property var modelData
                            spacing: 4
                            Symbol {
                                width: 18
                                systemImage: promise.modelData.symbol
                                size: AppStyle.callout.pointSize
                                color: AppColors.textSecondary
                            }
                            Text {
                                text: promise.modelData.text
                                font: AppStyle.callout
                                color: AppColors.textSecondary
                            }
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Strings.localized("macOS calls this Full Disk Access. Turn it off anytime in System Settings.")
                    font: AppStyle.metadata
                    color: AppColors.textTertiary
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                OnboardingPrimaryButton {
                    objectName: "lookDeeper.letIn"
                    Layout.alignment: Qt.AlignHCenter
                    systemImage: "arrow.up.forward"
                    text: Strings.localized("Let Brisklet in")
                    onClicked: invitation.letKestroIn()
                }
                OnboardingSecondaryButton {
                    objectName: "lookDeeper.notNow"
                    Layout.alignment: Qt.AlignHCenter
                    text: Strings.localized("Not now")
                    onClicked: invitation.notNow()
                }
                Text {
                    objectName: "lookDeeper.returnHint"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 480
                    visible: invitation.didOpenSettings
                    opacity: visible ? 1 : 0
                    Behavior on opacity { enabled: !Motion.reduced; NumberAnimation { duration: 200 } }
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Strings.localized("Turn on Brisklet in System Settings, then come back. If macOS offers to reopen Brisklet, go ahead.")
                    font: AppStyle.metadata
                    color: AppColors.textSecondary
                }
            }
        }

        // ---- Scanning ----
        Column {
            id: scanning
            objectName: "lookDeeper.scanning"
            width: parent.width
            visible: invitation.phaseName === "scanning"
            spacing: 12
            OnboardingLoadingStepTitle {
                width: parent.width
                baseText: Strings.localized("Looking deeper")
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Strings.localized("Checking the places that were locked.")
                font: AppStyle.weight(AppStyle.sectionTitle, Font.Normal)
                color: AppColors.textSecondary
            }
        }

        // ---- Revealed ----
        Column {
            id: revealed
            objectName: "lookDeeper.revealed"
            width: parent.width
            visible: invitation.phaseName === "revealed"
            spacing: 24

            Column {
                width: parent.width
                visible: invitation.isWorthLeadingWith
                spacing: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: invitation.headlineFigure + " " + Strings.localized("more to clean, from places that were locked")
                Text {
                    objectName: "lookDeeper.figure"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: invitation.headlineFigure
                    font: AppStyle.monospaced(AppStyle.numbers(AppStyle.display))
                    color: AppColors.textPrimary
                    Accessible.ignored: true
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: Strings.localized("more to clean, from places that were locked")
                    font: AppStyle.weight(AppStyle.sectionTitle, Font.Medium)
                    color: AppColors.textSecondary
                    Accessible.ignored: true
                }
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(300, parent.width)
                visible: invitation.isWorthLeadingWith
                spacing: 8
                Repeater {
                    model: invitation.categories
                    delegate: OnboardingResultsCategoryRow {
                        required property var modelData
                        width: parent.width
                        symbol: modelData.symbol
                        title: modelData.title
                        formattedSize: modelData.size
                    }
                }
            }
            Text {
                width: parent.width
                visible: invitation.isWorthLeadingWith
                horizontalAlignment: Text.AlignHCenter
                text: Strings.localized("Large Files and the uninstaller are open now too.")
                font: AppStyle.callout
                color: AppColors.textSecondary
            }
            OnboardingStepTitle {
                width: parent.width
                visible: !invitation.isWorthLeadingWith
                text: Strings.localized("Brisklet can see everything now")
            }
            Text {
                objectName: "lookDeeper.message"
                width: parent.width
                visible: !invitation.isWorthLeadingWith
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: invitation.smallFindingsMessage
                font: AppStyle.weight(AppStyle.sectionTitle, Font.Normal)
                color: AppColors.textSecondary
            }
            OnboardingPrimaryButton {
                objectName: "lookDeeper.finish"
                anchors.horizontalCenter: parent.horizontalCenter
                text: invitation.finishTitle
                onClicked: invitation.finish()
            }
        }
    }
}
