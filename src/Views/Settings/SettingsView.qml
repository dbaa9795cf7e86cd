import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantorel

// The Settings tab: the cleaning card with the large-file size, the
// application's preferences (schedule, appearance, start-up, background
// helpers, developer folders), Full Disk Access and privacy, as cards in one
// scrolling column. Each control shows what its store holds and writes
// through it; the view model holds every rule. Showing the tab checks Full
// Disk Access once.
Rectangle {
    id: view

    // Made by the host over the application's stores.
    required property SettingsViewModel viewModel

    objectName: "settingsView"
    color: AppColors.surfaceBase

    WindowArrival { onArrived: view.viewModel.checkAccess() }

    Flickable {
        id: scroller
        objectName: "settings.scroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 56
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 28
            y: 28
            width: scroller.width - 56
            spacing: 18

            SettingsCard {
                objectName: "settings.cleaning"
                title: Strings.localized("Cleaning")
                systemImage: "sparkles"

                Text {
                    text: Strings.localized("Review before cleaning")
                    font: AppStyle.weight(AppStyle.body, Font.DemiBold)
                    color: AppColors.textPrimary
                }
                Text {
                    Layout.fillWidth: true
                    text: Strings.localized("Brisklet asks you to confirm before moving selected items to the Trash.")
                    font: AppStyle.body
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                }
                InsetCardDivider { Layout.fillWidth: true; horizontalInset: 0 }
                Text {
                    text: Strings.localized("Large file size")
                    font: AppStyle.body
                    color: AppColors.textPrimary
                }
                SettingsSegments {
                    Layout.fillWidth: true
                    namePrefix: "settings.size."
                    choices: view.viewModel.sizeChoices
                    selected: view.viewModel.largeFileSize
                    onPicked: value => view.viewModel.chooseLargeFileSize(value)
                }
                Text {
                    Layout.fillWidth: true
                    text: Strings.localized("The next Large Files scan uses this minimum size.")
                    font: AppStyle.metadata
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                }
            }

            SettingsCard {
                objectName: "settings.schedule"
                title: Strings.localized("Scheduled cleaning")
                systemImage: "calendar"

                SettingsSwitchRow {
                    title: Strings.localized("Clean safe items on a schedule")
                    switchName: "settings.schedule.enabled"
                    on: view.viewModel.scheduleEnabled
                    onToggledTo: on => view.viewModel.setScheduleEnabled(on)
                }
                SettingsSegments {
                    Layout.fillWidth: true
                    enabled: view.viewModel.scheduleEnabled
                    namePrefix: "settings.schedule.frequency."
                    choices: view.viewModel.frequencyChoices
                    selected: view.viewModel.frequency
                    onPicked: value => view.viewModel.chooseFrequency(value)
                }
                RowLayout {
                    visible: view.viewModel.showsCustomInterval
                    enabled: view.viewModel.scheduleEnabled
                    spacing: 10
                    Text {
                        text: Strings.localized("Every")
                        font: AppStyle.body
                        color: AppColors.textPrimary
                    }
                    SpinBox {
                        id: amount
                        objectName: "settings.schedule.amount"
                        from: view.viewModel.minimumAmount
                        to: view.viewModel.maximumAmount
                        editable: true
                        value: view.viewModel.customAmount
                        onValueModified: {
                            view.viewModel.setCustomAmount(value)
                            value = Qt.binding(() => view.viewModel.customAmount)
                        }
                    }
                    SettingsSegments {
                        namePrefix: "settings.schedule.unit."
                        choices: view.viewModel.unitChoices
                        selected: view.viewModel.customUnit
                        onPicked: value => view.viewModel.chooseCustomUnit(value)
                    }
                }
            }

            SettingsCard {
                objectName: "settings.appearance"
                title: Strings.localized("Appearance")

                SettingsSegments {
                    Layout.fillWidth: true
                    namePrefix: "settings.appearance."
                    choices: view.viewModel.appearanceChoices
                    selected: view.viewModel.appearance
                    onPicked: value => view.viewModel.chooseAppearance(value)
                }
            }

            SettingsCard {
                objectName: "settings.startup"
                title: Strings.localized("Start-up")
                systemImage: "power"

                SettingsSwitchRow {
                    title: Strings.localized("Show Brisklet in the system tray")
                    switchName: "settings.startup.tray"
                    on: view.viewModel.showsTrayIcon
                    onToggledTo: on => view.viewModel.setShowsTrayIcon(on)
                }
                SettingsSwitchRow {
                    title: Strings.localized("Open at login")
                    switchName: "settings.startup.login"
                    enabled: view.viewModel.trayOptionsEnabled
                    on: view.viewModel.opensAtLogin
                    onToggledTo: on => view.viewModel.setOpensAtLogin(on)
                }
                SettingsSwitchRow {
                    title: Strings.localized("Hide from the task bar")
                    switchName: "settings.startup.hideTaskBar"
                    enabled: view.viewModel.trayOptionsEnabled
                    on: view.viewModel.hidesTaskBarEntry
                    onToggledTo: on => view.viewModel.setHidesTaskBarEntry(on)
                }
            }

            SettingsCard {
                objectName: "settings.helpers"
                title: Strings.localized("Background helpers")
                systemImage: "lock.shield"

                SettingsSwitchRow {
                    title: Strings.localized("Secure removal helper")
                    switchName: "settings.helper.enabled"
                    on: view.viewModel.helperOn
                    onToggledTo: on => view.viewModel.setHelperOn(on)
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Text {
                        objectName: "settings.helper.status"
                        Layout.fillWidth: true
                        text: view.viewModel.helperStatus
                        font: AppStyle.metadata
                        color: AppColors.textSecondary
                        wrapMode: Text.WordWrap
                    }
                    AppButton {
                        objectName: "settings.helper.approve"
                        visible: view.viewModel.helperNeedsApproval
                        text: Strings.localized("Approve…")
                        size: ButtonSize.Small
                        onClicked: view.viewModel.approveHelper()
                    }
                }
                InsetCardDivider { Layout.fillWidth: true; horizontalInset: 0 }
                SettingsSwitchRow {
                    title: Strings.localized("Offer to clean up after deleted apps")
                    switchName: "settings.removedApps.enabled"
                    enabled: view.viewModel.deletedAppReviewsAvailable
                    on: view.viewModel.offersDeletedAppReviews
                    onToggledTo: on => view.viewModel.setOffersDeletedAppReviews(on)
                }
            }

            SettingsCard {
                objectName: "settings.developer"
                title: Strings.localized("Developer")
                systemImage: "hammer"

                Text {
                    text: Strings.localized("Projects count as stale after")
                    font: AppStyle.body
                    color: AppColors.textPrimary
                }
                SettingsSegments {
                    Layout.fillWidth: true
                    namePrefix: "settings.staleness."
                    choices: view.viewModel.stalenessChoices
                    selected: view.viewModel.stalenessDays
                    onPicked: value => view.viewModel.chooseStaleness(value)
                }
            }

            SettingsCard {
                objectName: "settings.access"
                // Only a system that gates the protected folders behind a
                // setting of its own has anything for this card to say.
                visible: view.viewModel.canOpenAccessSettings
                title: Strings.localized("Full Disk Access")
                systemImage: "lock.shield"

                Text {
                    objectName: "settings.access.status"
                    text: view.viewModel.accessStatus
                    font: AppStyle.weight(AppStyle.body, Font.DemiBold)
                    color: AppColors.named(view.viewModel.accessStatusColor, AppColors.isDark)
                }
                Text {
                    Layout.fillWidth: true
                    text: Strings.localized("Full Disk Access is optional for basic scans. Deeper scans and App Uninstaller use it to read protected folders.")
                    font: AppStyle.body
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                }
                Row {
                    spacing: 8
                    AppButton {
                        objectName: "settings.access.open"
                        text: Strings.localized("Open Full Disk Access Settings")
                        role: ButtonRole.Primary
                        onClicked: view.viewModel.openFullDiskAccessSettings()
                    }
                    AppButton {
                        objectName: "settings.access.check"
                        text: view.viewModel.checkTitle
                        enabled: !view.viewModel.isChecking
                        onClicked: view.viewModel.checkAccess()
                    }
                }
                Text {
                    objectName: "settings.access.hint"
                    Layout.fillWidth: true
                    visible: view.viewModel.accessHint.length > 0
                    text: view.viewModel.accessHint
                    font: AppStyle.metadata
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                }
            }

            SettingsCard {
                objectName: "settings.privacy"
                title: Strings.localized("Privacy")

                Text {
                    Layout.fillWidth: true
                    text: Strings.localized("File scans and protection checks run on this Mac.")
                    font: AppStyle.body
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                }
            }
        }
    }

    // Tab onto a control below the fold brings it into view.
    FocusFollower {
        flickable: scroller
    }
}
