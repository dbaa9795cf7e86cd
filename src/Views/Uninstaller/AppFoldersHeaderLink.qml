pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantorel

// The page header's "from 3 folders" link and the popover it opens under
// itself: every folder apps are listed from with its count, a row to add
// one more, the last refusal under the list and a way to the settings.
Item {
    id: link

    required property AppFoldersModel model

    objectName: "appFoldersLink"
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Accessible.role: Accessible.Link
    Accessible.name: label.text
    Accessible.onPressAction: popover.open()

    Text {
        id: label
        text: link.model.linkText
        font: AppStyle.numbers(AppStyle.metadata)
        color: AppColors.textSecondary
    }
    // The underline shows while the pointer is over the link.
    Rectangle {
        visible: hover.hovered
        x: 0
        y: label.baselineOffset + 2
        width: label.width
        height: 1
        color: label.color
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: popover.open()
    }
    Basic.ToolTip.visible: hover.hovered && !popover.visible
    Basic.ToolTip.delay: 600
    Basic.ToolTip.text: Strings.localized("See which folders Brisklet lists apps from")

    Basic.Popup {
        id: popover
        objectName: "appFoldersPopover"
        y: link.height + 6
        x: Math.round((link.width - width) / 2)
        width: 320
        padding: 16
        margins: 8
        focus: true
        closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
        // Each opening starts without an earlier refusal.
        onAboutToShow: link.model.resetMessage()
        background: Rectangle {
            radius: 12
            color: AppColors.surfaceRaised
            border.color: AppColors.borderSubtle
        }

        contentItem: ColumnLayout {
            spacing: 8

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Text {
                    text: Strings.localized("Brisklet lists apps from")
                    font: AppStyle.metadata
                    color: AppColors.textSecondary
                    Layout.fillWidth: true
                }
                AppButton {
                    objectName: "appFoldersPopover.openSettings"
                    role: ButtonRole.Quiet
                    size: ButtonSize.Small
                    widthRule: ButtonWidthRule.Square
                    systemImage: "gearshape"
                    Accessible.name: Strings.localized("Open Settings")
                    Basic.ToolTip.visible: hovered
                    Basic.ToolTip.text: Strings.localized("Open Settings")
                    // The popover goes first, then the settings show.
                    onClicked: {
                        popover.close()
                        link.model.openSettings()
                    }
                }
            }

            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true

                Repeater {
                    model: link.model.folders
                    delegate: ColumnLayout {
                        id: folderRow
                        required property var modelData
                        spacing: 0
                        Layout.fillWidth: true

                        RowLayout {
                            objectName: "appFoldersPopover.folder." + folderRow.modelData.name
                            spacing: 12
                            Layout.fillWidth: true
                            Layout.topMargin: 8
                            Layout.bottomMargin: 8
                            Accessible.role: Accessible.StaticText
                            Accessible.name: folderRow.modelData.name + ", " + folderRow.modelData.countText

                            Symbol {
                                systemImage: folderRow.modelData.symbol
                                size: 13
                                color: AppColors.textSecondary
                            }
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                Text {
                                    text: folderRow.modelData.name
                                    font: AppStyle.body
                                    color: AppColors.textPrimary
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                Text {
                                    objectName: "appFoldersPopover.path." + folderRow.modelData.name
                                    visible: folderRow.modelData.pathLine !== ""
                                    text: folderRow.modelData.pathLine
                                    font: AppStyle.weight(AppStyle.micro, Font.Normal)
                                    color: AppColors.textSecondary
                                    elide: Text.ElideMiddle
                                    Layout.fillWidth: true
                                }
                            }
                            Text {
                                objectName: "appFoldersPopover.count." + folderRow.modelData.name
                                text: folderRow.modelData.countText
                                font: AppStyle.numbers(AppStyle.metadata)
                                color: AppColors.textSecondary
                            }
                        }
                        InsetCardDivider {
                            horizontalInset: 0
                            Layout.fillWidth: true
                        }
                    }
                }

                // The add row: its hover fill reaches a little past the text.
                Rectangle {
                    objectName: "appFoldersPopover.addFolder"
                    radius: 6
                    color: addHover.hovered ? AppColors.fillSecondaryHover : "transparent"
                    implicitHeight: addRow.implicitHeight + 16
                    Layout.fillWidth: true
                    Layout.leftMargin: -4
                    Layout.rightMargin: -4
                    Accessible.role: Accessible.Button
                    Accessible.name: addLabel.text
                    Accessible.onPressAction: folderPicker.open()

                    RowLayout {
                        id: addRow
                        x: 4
                        y: 8
                        width: parent.width - 8
                        spacing: 12
                        Symbol {
                            systemImage: "folder.badge.plus"
                            size: 13
                            color: AppColors.textPrimary
                        }
                        Text {
                            id: addLabel
                            text: Strings.localized("Add folder…")
                            font: AppStyle.body
                            color: AppColors.textPrimary
                            Layout.fillWidth: true
                        }
                    }
                    HoverHandler {
                        id: addHover
                    }
                    TapHandler {
                        onTapped: folderPicker.open()
                    }
                }
            }

            Text {
                objectName: "appFoldersPopover.message"
                visible: link.model.message !== ""
                text: link.model.message
                font: AppStyle.metadata
                color: AppColors.statusCheckText
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
    }

    FolderDialog {
        id: folderPicker
        title: link.model.pickerTitle
        acceptLabel: Strings.localized("Add")
        currentFolder: link.model.pickerStart
        onAccepted: link.model.addFolder(selectedFolder)
    }
}
