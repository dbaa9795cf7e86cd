pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The review before an uninstall: every app with its bundle and leftovers,
// ticks the user may change, the partial-suite warnings, and the footer
// that hands the plan back (to the Trash, or through Homebrew where
// Homebrew installed an app). It closes when the store's plan goes.
WindowSheet {
    id: sheet

    // The central store; its uninstall plan is read from it.
    property QtObject store: null
    readonly property UninstallReviewSheetModel viewModel: UninstallReviewSheetModel {
        // qmllint disable type
        store: sheet.store
        // qmllint enable type
    }

    objectName: "uninstallReview"
    surface: AppColors.fileCleanupSurface
    onKeyPressed: event => {
        if (event.key === Qt.Key_Escape) {
            sheet.viewModel.cancel()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (sheet.viewModel.selectedCount > 0)
                sheet.viewModel.confirm(true)
            event.accepted = true
        }
    }

    Item {
        implicitWidth: 600
        // The list scrolls; the sheet keeps its size whatever the plan holds.
        implicitHeight: 560

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            height: parent.height - 48
            spacing: 16

            ColumnLayout {
                spacing: 8
                Layout.fillWidth: true
                Text {
                    objectName: "uninstallReview.title"
                    text: sheet.viewModel.title
                    font: AppStyle.pageTitle
                    color: AppColors.textPrimary
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "uninstallReview.intro"
                    text: sheet.viewModel.intro
                    font: AppStyle.callout
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Repeater {
                    model: sheet.viewModel.partialSuites
                    delegate: Rectangle {
                        id: warning
                        required property var modelData
                        required property int index
                        objectName: "uninstallReview.partialSuite." + index
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        implicitHeight: warningRow.implicitHeight + 24
                        radius: 8
                        color: AppColors.statusCheckFill
                        RowLayout {
                            id: warningRow
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 8
                            Symbol {
                                systemImage: "exclamationmark.triangle.fill"
                                size: 14
                                color: AppColors.statusCheckText
                                Layout.alignment: Qt.AlignTop
                            }
                            Text {
                                text: warning.modelData.text
                                font: AppStyle.callout
                                color: AppColors.textPrimary
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                            }
                            AppButton {
                                visible: warning.modelData.hasUninstaller
                                text: warning.modelData.openTitle
                                role: ButtonRole.Secondary
                                size: ButtonSize.Small
                                onClicked: sheet.viewModel.openUninstaller(warning.index)
                            }
                        }
                    }
                }
            }

            Basic.ScrollView {
                id: scroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 280
                Layout.preferredHeight: 280
                clip: true
                contentWidth: availableWidth

                ColumnLayout {
                    width: scroll.availableWidth
                    spacing: 16
                    Repeater {
                        model: sheet.viewModel.apps
                        delegate: ColumnLayout {
                            id: appSection
                            required property var modelData
                            required property int index
                            spacing: 6
                            Layout.fillWidth: true
                            Layout.topMargin: 2

                            RowLayout {
                                spacing: 12
                                Layout.fillWidth: true
                                Layout.leftMargin: 12
                                Layout.rightMargin: 12
                                ResultCheckBox {
                                    objectName: "uninstallReview.app." + appSection.modelData.name + ".check"
                                    Layout.alignment: Qt.AlignTop
                                    tristate: true
                                    checkState: appSection.modelData.headerState === 2 ? Qt.Checked
                                                : appSection.modelData.headerState === 1 ? Qt.PartiallyChecked
                                                : Qt.Unchecked
                                    Accessible.name: Strings.localizedWith("Select all %@ items",
                                                                           appSection.modelData.name)
                                    onClicked: sheet.viewModel.toggleHeader(appSection.index)
                                }
                                InstalledAppIcon {
                                    Layout.preferredWidth: 24
                                    Layout.preferredHeight: 24
                                    Layout.alignment: Qt.AlignTop
                                    bundlePath: appSection.modelData.bundlePath
                                }
                                // The name and its notes take what the size
                                // leaves; a long note wraps under the name
                                // instead of pushing the size off the sheet.
                                ColumnLayout {
                                    spacing: 2
                                    Layout.fillWidth: true
                                    RowLayout {
                                        spacing: 12
                                        Layout.fillWidth: true
                                        Text {
                                            objectName: "uninstallReview.app." + appSection.modelData.name + ".name"
                                            text: appSection.modelData.name
                                            font: AppStyle.rowTitle
                                            color: AppColors.textPrimary
                                            elide: Text.ElideRight
                                            Layout.fillWidth: true
                                            Layout.maximumWidth: implicitWidth
                                        }
                                        Text {
                                            visible: appSection.modelData.isHomebrew
                                            text: Strings.localized("Installed by Homebrew")
                                            font: AppStyle.metadata
                                            color: AppColors.textSecondary
                                        }
                                        Text {
                                            visible: appSection.modelData.quitsFirst
                                            text: Strings.localized("will be quit first")
                                            font: AppStyle.metadata
                                            color: AppColors.statusCheckText
                                        }
                                        Item { Layout.fillWidth: true }
                                    }
                                    Text {
                                        objectName: "uninstallReview.app." + appSection.modelData.name + ".ownership"
                                        visible: text !== ""
                                        text: appSection.modelData.ownershipNote
                                        font: AppStyle.metadata
                                        color: AppColors.textSecondary
                                        wrapMode: Text.WordWrap
                                        Layout.fillWidth: true
                                    }
                                }
                                Text {
                                    objectName: "uninstallReview.app." + appSection.modelData.name + ".size"
                                    text: appSection.modelData.sizeText
                                    font: AppStyle.numbers(AppStyle.metadataEmphasis)
                                    color: AppColors.textSecondary
                                    Layout.alignment: Qt.AlignTop
                                }
                            }
                            Repeater {
                                model: appSection.modelData.items
                                delegate: UninstallItemRow {
                                    id: itemRow
                                    required property var modelData
                                    required property int index
                                    objectName: "uninstallReview.item." + appSection.index + "." + index
                                    Layout.fillWidth: true
                                    title: modelData.title
                                    location: modelData.location
                                    symbol: modelData.symbol
                                    sizeText: modelData.sizeText
                                    keptNote: modelData.keptNote
                                    isSelected: modelData.isSelected
                                    isToggleDisabled: modelData.isToggleDisabled
                                    onToggled: sheet.viewModel.toggleItem(appSection.index, itemRow.index)
                                }
                            }
                        }
                    }
                }
            }

            RemovalSheetFooter {
                visible: sheet.viewModel.secondaryTitle === ""
                namePrefix: "uninstallReview"
                sizeLine: sheet.viewModel.sizeLine
                confirmTitle: sheet.viewModel.primaryTitle
                itemCount: sheet.viewModel.selectedCount
                Layout.fillWidth: true
                onCancelRequested: sheet.viewModel.cancel()
                onConfirmRequested: sheet.viewModel.confirm(true)
            }
            RowLayout {
                visible: sheet.viewModel.secondaryTitle !== ""
                spacing: 12
                Layout.fillWidth: true
                AppButton {
                    objectName: "uninstallReview.homebrew.cancel"
                    text: Strings.localized("Cancel")
                    role: ButtonRole.Secondary
                    onClicked: sheet.viewModel.cancel()
                }
                Item { Layout.fillWidth: true }
                AppButton {
                    objectName: "uninstallReview.moveAllToTrash"
                    text: sheet.viewModel.secondaryTitle
                    role: ButtonRole.Secondary
                    enabled: sheet.viewModel.selectedCount > 0
                    onClicked: sheet.viewModel.confirm(false)
                }
                AppButton {
                    objectName: "uninstallReview.removeWithHomebrew"
                    text: sheet.viewModel.primaryTitle
                    role: ButtonRole.Destructive
                    enabled: sheet.viewModel.selectedCount > 0
                    onClicked: sheet.viewModel.confirm(true)
                }
            }
        }
    }
}
