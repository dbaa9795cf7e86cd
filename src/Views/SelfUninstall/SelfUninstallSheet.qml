pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The sheet in which the user confirms, follows and finishes Brisklet's
// removal of itself: one screen per phase of the store's self-uninstaller.
// It closes only through its own buttons. Its view model holds every rule;
// this file lays the screen out: the hero line, the screen's middle and the
// footer of buttons.
WindowSheet {
    id: sheet

    // The central store; the presented self-uninstaller is read from it.
    property QtObject store: null
    readonly property SelfUninstallSheetModel viewModel: SelfUninstallSheetModel {
        store: sheet.store
    }

    objectName: "selfUninstallSheet"
    onOpened: viewModel.appear()
    onKeyPressed: event => {
        if (event.key === Qt.Key_Escape)
            event.accepted = sheet.viewModel.activateCancel()
        else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
            event.accepted = sheet.viewModel.activateDefault()
    }

    Item {
        implicitWidth: 460
        implicitHeight: column.implicitHeight + 48

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16

            SelfUninstallHero {
                objectName: "selfUninstallSheet.hero"
                Layout.fillWidth: true
                icon: sheet.viewModel.heroIcon
                symbol: sheet.viewModel.heroSymbol
                glyphColor: sheet.viewModel.heroGlyphColor
                fillColor: sheet.viewModel.heroFillColor
                title: sheet.viewModel.heroTitle
                subtitle: sheet.viewModel.heroSubtitle
            }

            Basic.BusyIndicator {
                objectName: "selfUninstallSheet.spinner"
                visible: sheet.viewModel.showsSpinner
                running: visible && Window.visibility !== Window.Minimized
                implicitWidth: 20
                implicitHeight: 20
                padding: 0
                Layout.alignment: Qt.AlignHCenter
            }

            SelfUninstallFactList {
                objectName: "selfUninstallSheet.rows"
                visible: sheet.viewModel.showsRows

                Repeater {
                    model: sheet.viewModel.rows
                    delegate: Item {
                        id: entry

                        required property string rowId
                        required property string title
                        required property string symbol
                        required property string stateName
                        required property bool isActive
                        required property string detail
                        required property string fixTitle
                        required property string statusSymbol
                        required property string statusColor
                        required property string accessibilityStatus

                        objectName: "selfUninstallSheet.row." + rowId
                        Layout.fillWidth: true
                        implicitHeight: fact.implicitHeight

                        SelfUninstallFactRow {
                            id: fact
                            anchors.fill: parent
                            symbol: entry.symbol
                            title: entry.title
                            stateName: entry.stateName
                            isActive: entry.isActive
                            detail: entry.detail
                            fixTitle: entry.fixTitle
                            statusSymbol: entry.statusSymbol
                            statusColor: entry.statusColor
                            accessibilityStatus: entry.accessibilityStatus
                            onFixRequested: sheet.viewModel.openLoginItems()
                        }
                    }
                }
            }

            // The confirm screen's choice of what goes with the app.
            ColumnLayout {
                objectName: "selfUninstallSheet.dataChoice"
                visible: sheet.viewModel.showsDataChoice
                spacing: 2
                Layout.fillWidth: true

                ResultCheckBox {
                    objectName: "selfUninstallSheet.movesData"
                    text: Strings.localized("Also move settings and history to the Trash")
                    checkState: sheet.viewModel.movesData ? Qt.Checked : Qt.Unchecked
                    enabled: sheet.viewModel.mayChangeMovesData
                    onClicked: sheet.viewModel.setMovesData(!sheet.viewModel.movesData)
                }
                // Lines up with the checkbox's label.
                Text {
                    objectName: "selfUninstallSheet.otherCopyNote"
                    visible: sheet.viewModel.showsOtherCopyNote
                    text: Strings.localized("Another copy of Brisklet is on this Mac, so they stay.")
                    font: AppStyle.callout
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                    leftPadding: 24
                    Layout.fillWidth: true
                }
            }

            // The done screen's reminder to take Brisklet off the Full Disk
            // Access list.
            Rectangle {
                objectName: "selfUninstallSheet.fullDiskAccess"
                visible: sheet.viewModel.showsFullDiskAccessBox
                Layout.fillWidth: true
                implicitHeight: accessRow.implicitHeight + 24
                radius: 8
                color: AppColors.fillSecondary

                RowLayout {
                    id: accessRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12

                    Rectangle {
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        radius: 6
                        color: AppColors.surfaceRaised
                        Symbol {
                            anchors.centerIn: parent
                            systemImage: "lock.fill"
                            size: 12
                            color: AppColors.textSecondary
                        }
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Text {
                            text: Strings.localized("Full Disk Access")
                            font: AppStyle.rowTitle
                            color: AppColors.textPrimary
                            Layout.fillWidth: true
                        }
                        Text {
                            text: Strings.localized("Remove Brisklet from the list in System Settings.")
                            font: AppStyle.callout
                            color: AppColors.textSecondary
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            // The footer: what leads, a flexible space, what trails.
            RowLayout {
                objectName: "selfUninstallSheet.footer"
                spacing: 12
                Layout.fillWidth: true

                RowLayout {
                    objectName: "selfUninstallSheet.waiting"
                    visible: sheet.viewModel.showsWaitingIndicator
                    spacing: 6
                    Basic.BusyIndicator {
                        running: parent.visible && Window.visibility !== Window.Minimized
                        implicitWidth: 16
                        implicitHeight: 16
                        padding: 0
                    }
                    Text {
                        text: Strings.localized("Waiting for the clean")
                        font: AppStyle.callout
                        color: AppColors.statusCheckText
                    }
                }
                Repeater {
                    model: sheet.viewModel.leadingButtons
                    delegate: footerButton
                }
                Item {
                    Layout.fillWidth: true
                }
                Repeater {
                    model: sheet.viewModel.trailingButtons
                    delegate: footerButton
                }
            }
        }
    }

    Component {
        id: footerButton

        AppButton {
            required property string rowId
            required property string title
            required property int buttonRole
            required property bool isEnabled

            objectName: "selfUninstallSheet.button." + rowId
            text: title
            role: buttonRole
            size: ButtonSize.Regular
            widthRule: ButtonWidthRule.Fit
            enabled: isEnabled
            onClicked: sheet.viewModel.trigger(rowId)
        }
    }
}
