pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantorel

// The Protection page: the scan card with its radar and controls, the
// outcome of the last scan with a row per detection and a confirmation
// before one goes to the Trash, and the security toolbox. The scan lives in
// the window's protection model, so a scan goes on while other tabs show;
// this page keeps only its scan mode and its keyboard result.
Item {
    id: page

    required property QtObject protection
    readonly property alias model: viewModel

    objectName: "protectionView"

    ProtectionViewModel {
        id: viewModel
        model: page.protection
    }

    // The crawler's page: decoration only, under everything.
    ProtectionBackground {
        objectName: "protection.background"
        anchors.fill: parent
        reduceMotion: Motion.reduced
        isDark: AppColors.isDark
        surface: AppColors.surfaceBase
        pink: AppColors.protectionPink
        Accessible.ignored: true
        enabled: false
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            id: stack
            x: 28
            width: scroller.availableWidth - 56
            spacing: 18

            Item { Layout.preferredHeight: 10 }

            // ---- The scan card ----
            Rectangle {
                objectName: "protection.scanCard"
                Layout.fillWidth: true
                implicitHeight: card.implicitHeight + 36
                radius: 14
                color: AppColors.surfaceCard

                RowLayout {
                    id: card
                    anchors.fill: parent
                    anchors.margins: 18
                    spacing: 20

                    Item {
                        Layout.preferredWidth: 156
                        Layout.preferredHeight: 156
                        Layout.alignment: Qt.AlignVCenter
                        Accessible.ignored: true

                        ScanRadar {
                            objectName: "protection.radar"
                            anchors.fill: parent
                            isScanning: viewModel.isScanning
                            sweepColor: Qt.rgba(0.34, 1.0, 0.58, 1)
                            symbols: ["ladybug.fill", "lock.fill", "eye.fill", "network", "waveform", "shield.fill"]
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 8

                        Text {
                            text: Strings.localized("Security Check")
                            font.pixelSize: 30
                            font.weight: Font.DemiBold
                            color: AppColors.textPrimary
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            objectName: "protection.description"
                            Layout.fillWidth: true
                            text: viewModel.pageDescription
                            wrapMode: Text.Wrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: fontMetrics.height + 2
                            font: AppStyle.body
                            color: AppColors.textSecondary
                            FontMetrics {
                                id: fontMetrics
                                font: AppStyle.body
                            }
                        }
                        RowLayout {
                            spacing: 8
                            enabled: viewModel.controlsEnabled
                            Text {
                                text: Strings.localized("Scan mode")
                                font: AppStyle.body
                                color: AppColors.textPrimary
                            }
                            Row {
                                spacing: 4
                                Accessible.role: Accessible.PageTabList
                                Accessible.name: Strings.localized("Scan mode")
                                AppButton {
                                    objectName: "protection.modeLite"
                                    size: ButtonSize.Small
                                    checked: viewModel.scanMode === "lite"
                                    role: checked ? ButtonRole.Primary : ButtonRole.Secondary
                                    text: Strings.localized("Lite Scan")
                                    Accessible.role: Accessible.PageTab
                                    Accessible.checkable: true
                                    Accessible.checked: checked
                                    onClicked: viewModel.selectMode("lite")
                                }
                                AppButton {
                                    objectName: "protection.modeFull"
                                    size: ButtonSize.Small
                                    checked: viewModel.scanMode === "full"
                                    role: checked ? ButtonRole.Primary : ButtonRole.Secondary
                                    text: Strings.localized("Full System Scan")
                                    Accessible.role: Accessible.PageTab
                                    Accessible.checkable: true
                                    Accessible.checked: checked
                                    onClicked: viewModel.selectMode("full")
                                }
                            }
                        }
                        Text {
                            objectName: "protection.modeDescription"
                            text: viewModel.modeDescription
                            font: AppStyle.metadata
                            color: AppColors.textSecondary
                        }
                        RowLayout {
                            spacing: 8
                            AppButton {
                                objectName: "protection.startScan"
                                role: ButtonRole.Primary
                                enabled: viewModel.controlsEnabled
                                text: Strings.localized("Start Scan")
                                onClicked: viewModel.startScan()
                            }
                            AppButton {
                                objectName: "protection.chooseFolder"
                                enabled: viewModel.controlsEnabled
                                text: Strings.localized("Choose Folder\u2026")
                                onClicked: folderDialog.open()
                            }
                        }
                        ScanTimingLabel {
                            objectName: "protection.timing"
                            identity: viewModel.timingIdentity
                            isScanning: viewModel.isScanning
                            isComplete: viewModel.timingComplete
                        }
                        RowLayout {
                            objectName: "protection.progress"
                            visible: viewModel.isScanning
                            spacing: 8
                            ScanningRing {
                                compact: true
                                Layout.preferredWidth: 15
                                Layout.preferredHeight: 15
                            }
                            Text {
                                objectName: "protection.progressText"
                                text: viewModel.progressText
                                font: AppStyle.body
                                color: AppColors.textPrimary
                            }
                            AppButton {
                                objectName: "protection.stopScan"
                                enabled: viewModel.stopEnabled
                                text: Strings.localized("Stop Scan")
                                onClicked: viewModel.stopScan()
                            }
                        }
                        Text {
                            id: currentFile
                            objectName: "protection.currentFile"
                            Layout.fillWidth: true
                            visible: viewModel.isScanning && viewModel.showsCurrentFile
                            font: AppStyle.monospaced(AppStyle.metadata)
                            color: AppColors.textSecondary
                            maximumLineCount: 2
                            wrapMode: Text.NoWrap
                            text: viewModel.elidedCurrentFile(font, width)
                            readonly property string wholeText: viewModel.currentFile
                            HoverHandler { id: currentFileHover }
                            ToolTip.visible: currentFileHover.hovered
                            ToolTip.text: wholeText
                            Accessible.name: wholeText
                        }
                    }
                }
            }

            // ---- The message line ----
            TextEdit {
                objectName: "protection.message"
                Layout.fillWidth: true
                visible: viewModel.hasMessage
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: viewModel.message
                font: AppStyle.body
                color: AppColors.textSecondary
            }

            // ---- The outcome ----
            TextEdit {
                objectName: "protection.location"
                Layout.fillWidth: true
                visible: viewModel.hasOutcome && text !== ""
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: viewModel.locationLine
                font: AppStyle.metadata
                color: AppColors.textPrimary
            }
            Text {
                objectName: "protection.detections"
                visible: viewModel.hasOutcome
                text: viewModel.detectionsLine
                font: AppStyle.headline
                color: AppColors.textPrimary
            }
            Text {
                objectName: "protection.note"
                Layout.fillWidth: true
                visible: viewModel.hasOutcome && text !== ""
                text: viewModel.note
                wrapMode: Text.Wrap
                font: AppStyle.body
                color: AppColors.textSecondary
            }
            Repeater {
                model: viewModel.hasOutcome ? viewModel.detections : null
                delegate: RowLayout {
                    id: detectionRow
                    required property int index
                    required property string signature
                    required property string shownPath
                    required property bool removed

                    objectName: "detectionRow." + shownPath
                    Layout.fillWidth: true
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "detectionRow." + detectionRow.shownPath + ".signature"
                            text: detectionRow.signature
                            font: AppStyle.headline
                            color: AppColors.textPrimary
                        }
                        TextEdit {
                            Layout.fillWidth: true
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            text: detectionRow.shownPath
                            font: AppStyle.body
                            color: AppColors.textSecondary
                        }
                    }
                    Text {
                        objectName: "detectionRow." + detectionRow.shownPath + ".removed"
                        visible: detectionRow.removed
                        text: Strings.localized("Moved to Trash")
                        font: AppStyle.body
                        color: AppColors.statusSafeText
                    }
                    AppButton {
                        objectName: "detectionRow." + detectionRow.shownPath + ".trash"
                        visible: !detectionRow.removed
                        enabled: viewModel.trashEnabled
                        text: Strings.localized("Move to Trash\u2026")
                        onClicked: viewModel.askToTrash(detectionRow.index)
                    }
                }
            }

            // ---- The security toolbox ----
            Text {
                Layout.topMargin: 6
                text: Strings.localized("Security Toolbox")
                font: AppStyle.weight(AppStyle.title, Font.Bold)
                color: AppColors.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Symbol {
                    systemImage: "keyboard"
                    size: AppStyle.body.pointSize
                    color: AppColors.textPrimary
                }
                Text {
                    text: Strings.localized("Keystroke Monitor")
                    font: AppStyle.body
                    color: AppColors.textPrimary
                }
                Item { Layout.fillWidth: true }
                AppButton {
                    objectName: "protection.checkKeyboard"
                    text: Strings.localized("Check Keyboard Listeners")
                    onClicked: viewModel.checkKeyboardListeners()
                }
            }
            TextEdit {
                objectName: "protection.keyboardResult"
                Layout.fillWidth: true
                visible: viewModel.hasKeyboardResult
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: viewModel.keyboardResult
                font: AppStyle.body
                color: AppColors.textSecondary
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: AppColors.borderSubtle
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ColumnLayout {
                    spacing: 4
                    Row {
                        spacing: 8
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            systemImage: "power"
                            size: AppStyle.body.pointSize
                            color: AppColors.textPrimary
                        }
                        Text {
                            text: Strings.localized("Startup Items")
                            font: AppStyle.body
                            color: AppColors.textPrimary
                        }
                    }
                    Text {
                        text: Strings.localized("The programs that start when you log in each have an entry in your autostart folder.")
                        font: AppStyle.metadata
                        color: AppColors.textSecondary
                    }
                }
                Item { Layout.fillWidth: true }
                AppButton {
                    objectName: "protection.openStartupItems"
                    text: Strings.localized("Open Autostart Folder")
                    onClicked: viewModel.openStartupItems()
                }
            }
            Item { Layout.preferredHeight: 10 }
        }
    }

    // Tab onto a control below the fold brings it into view.
    FocusFollower {
        // A scroll view's content item is its Flickable.
        // qmllint disable
        flickable: scroller.contentItem
        // qmllint enable
    }

    FolderDialog {
        id: folderDialog
        acceptLabel: Strings.localized("Scan")
        onAccepted: viewModel.scanFolder(selectedFolder)
    }

    CleanupAlert {
        shown: viewModel.hasRemoval
        key: "moveDetection"
        title: Strings.localized("Move detected file to Trash?")
        message: viewModel.removalMessage
        cancelTitle: Strings.localized("Cancel")
        confirmTitle: Strings.localized("Move to Trash")
        onCancelRequested: viewModel.cancelRemoval()
        onConfirmRequested: viewModel.confirmRemoval()
    }

    CleanupReceiptSheet {
        shown: viewModel.hasReceipt
        heading: viewModel.receiptHeading
        lines: viewModel.receiptLines
        lineKinds: viewModel.receiptLineKinds
        onDoneRequested: viewModel.dismissReceipt()
    }
}
