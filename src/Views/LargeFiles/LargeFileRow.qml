import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// One large file as a card: check box, thumbnail (or the category symbol
// with the extension badge), name, location, last use, kind and copies
// badges, size. A click on the thumbnail previews the file and one on the
// location reveals it; a click anywhere else ticks the row. The right
// button, Control-click, Menu or Shift+F10 open the row's menu. The row
// changes nothing itself: it reports to its owner.
Item {
    id: row

    property string rowID
    property string name
    property string location
    property string folderPath
    property string lastUsed
    property string sizeText
    property bool isSelected: false
    property bool isNested: false
    property string kindBadge
    property string kindHelp
    property string copiesText
    property string copiesHelp
    property string copiesAccessibility
    property bool syncsWithICloud: false
    property string extensionLabel
    property string categorySymbol
    property string thumbnailKey
    property string path
    property bool isImage: false
    // A function giving the menu's entries (see ScanRowContextMenu).
    property var menuEntries: null
    // Tooltips show only while the row stands still under the pointer: a
    // list that scrolls the row, or takes it back into its pool, calls
    // `holdToolTips()`, and they stay hidden until the pointer moves again.
    property bool toolTipsHeld: false
    readonly property bool showsToolTips: !toolTipsHeld && visible

    function holdToolTips() {
        toolTipsHeld = true
    }

    readonly property bool isContextMenuActive: contextMenu.visible
    // The width the name and details column gets, from the row's own
    // width and the fixed parts beside it: the margins, the box, the
    // thumbnail, the gap before the size and the size itself, with the
    // four gaps between them.
    readonly property real textColumnWidth: Math.max(0, width - 28 - checkBox.implicitWidth - 28 - 12
                                                        - sizeText.implicitWidth - 4 * 12)

    signal toggled()
    signal quickLookRequested()
    signal revealRequested()
    signal menuEntryChosen(string path)

    function openMenu(x: real, y: real) {
        if (typeof menuEntries !== "function")
            return
        const entries = menuEntries
        contextMenu.openWith(entries(), row, x, y)
    }

    implicitHeight: LargeFileRowMetrics.contentHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.CheckBox
    Accessible.name: name
    Accessible.description: isSelected ? Strings.localized("Selected") : Strings.localized("Not selected")
    Accessible.checkable: true
    Accessible.checked: isSelected
    Accessible.onPressAction: row.toggled()
    Accessible.onToggleAction: row.toggled()

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            row.openMenu(row.width / 2, row.height / 2)
            event.accepted = true
        } else if (event.key === Qt.Key_Space || event.key === Qt.Key_Return) {
            row.toggled()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: row.isContextMenuActive ? AppColors.fillSecondaryPressed : AppColors.fillSecondary
        border.width: row.isNested || row.isContextMenuActive ? 1 : 0
        border.color: AppColors.borderSubtle
        Behavior on color {
            enabled: !Motion.reduced
            ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "transparent"
        visible: row.activeFocus
        border.width: 2
        border.color: AppColors.controlAccent
    }

    HoverHandler {
        onPointChanged: row.toolTipsHeld = false
    }

    MouseArea {
        objectName: row.objectName + ".hitArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton || (mouse.modifiers & Qt.ControlModifier))
                row.openMenu(mouse.x, mouse.y)
            else
                row.toggled()
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12

        ResultCheckBox {
            id: checkBox
            objectName: row.objectName + ".check"
            enabled: false
            greysWhenDisabled: false
            checkState: row.isSelected ? Qt.Checked : Qt.Unchecked
            Accessible.ignored: true
            Layout.alignment: Qt.AlignVCenter
        }

        // The thumbnail: a click previews the file.
        Item {
            objectName: row.objectName + ".preview"
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.Button
            Accessible.name: Strings.localized("Quick Look") + " " + row.name
            Accessible.onPressAction: row.quickLookRequested()

            Symbol {
                anchors.centerIn: parent
                visible: !thumbnail.hasThumbnail && !thumbnail.hasTypeIcon
                systemImage: row.categorySymbol
                size: 20
                color: AppColors.textSecondary
            }
            LargeFileThumbnail {
                id: thumbnail
                objectName: row.objectName + ".thumbnail"
                anchors.fill: parent
                path: row.path
                cacheKey: row.thumbnailKey
                isImage: row.isImage
                pointSize: 28
                cornerRadius: 6
                borderColor: AppColors.borderSubtle
                visible: hasThumbnail || hasTypeIcon
                opacity: hasThumbnail && fadesIn && !Motion.reduced ? 0 : 1
                onHasThumbnailChanged: if (hasThumbnail && fadesIn && !Motion.reduced) fadeIn.restart()
                NumberAnimation on opacity {
                    id: fadeIn
                    running: false
                    from: 0
                    to: 1
                    duration: 250
                    easing.type: Easing.InOutQuad
                }
            }
            // The extension under the symbol or the type icon, never on a thumbnail.
            Rectangle {
                visible: row.extensionLabel !== "" && !thumbnail.hasThumbnail
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: -4
                anchors.bottomMargin: -2
                width: Math.min(28, extensionText.implicitWidth + 8)
                height: extensionText.implicitHeight + 4
                radius: height / 2
                color: AppColors.surfaceRaised
                opacity: 0.92
                border.width: 0.5
                border.color: AppColors.borderSubtle
                Text {
                    id: extensionText
                    anchors.centerIn: parent
                    width: parent.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    text: row.extensionLabel
                    font: AppStyle.iconLabel
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.round(AppStyle.iconLabel.pixelSize * 0.8)
                    elide: Text.ElideRight
                    color: AppColors.textSecondary
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                hoverEnabled: true
                onClicked: row.quickLookRequested()
                Basic.ToolTip.visible: containsMouse && row.showsToolTips
                Basic.ToolTip.delay: 600
                Basic.ToolTip.text: Strings.localized("Quick Look")
            }
        }

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            Text {
                objectName: row.objectName + ".name"
                text: row.name
                font: AppStyle.headline
                color: AppColors.textPrimary
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            RowLayout {
                id: details
                objectName: row.objectName + ".details"
                spacing: 6
                // As wide as the column, its items packed at the start by
                // the filler at its end, so the badges stay beside the text.
                // The badges keep their width; the texts give up room,
                // eliding, so nothing is drawn over the folder or the last use.
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                clip: true

                // The room the two texts share once the marks and badges
                // have theirs: the last use gives up room first, then the
                // folder, down to 48 points. Worked out from the parts'
                // natural widths, so it never waits on a layout pass.
                readonly property real textRoom: {
                    let fixed = dot.implicitWidth + 2 * spacing
                    if (iCloudMark.visible)
                        fixed += iCloudMark.implicitWidth + spacing
                    if (kindBadge.visible)
                        fixed += kindBadge.implicitWidth + spacing
                    if (copiesBadge.visible)
                        fixed += copiesBadge.implicitWidth + spacing
                    // A few points to spare for the parts' rounding to whole points.
                    return Math.max(0, row.textColumnWidth - fixed - 4)
                }
                readonly property real lastUsedWidth: Math.max(0, Math.min(lastUsedText.implicitWidth,
                                                                          textRoom - locationText.implicitWidth))
                readonly property real locationWidth: Math.max(Math.min(locationText.implicitWidth, 48),
                                                               Math.min(locationText.implicitWidth,
                                                                        textRoom - lastUsedWidth))

                Text {
                    id: locationText
                    objectName: row.objectName + ".location"
                    text: row.location
                    font.family: AppStyle.metadata.family
                    font.pixelSize: AppStyle.metadata.pixelSize
                    font.underline: locationArea.containsMouse
                    color: AppColors.textSecondary
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    // Gives up room only after the "Last used" text has.
                    Layout.preferredWidth: details.locationWidth
                    Layout.maximumWidth: details.locationWidth
                    Layout.minimumWidth: details.locationWidth
                    Accessible.role: Accessible.Button
                    Accessible.name: Strings.localized("Reveal in Finder, ") + row.location
                    Accessible.onPressAction: row.revealRequested()
                    MouseArea {
                        id: locationArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: row.revealRequested()
                        Basic.ToolTip.visible: containsMouse && row.showsToolTips
                        Basic.ToolTip.delay: 600
                        Basic.ToolTip.text: Strings.localized("Show in Finder") + "\n" + row.folderPath
                    }
                }
                LargeFileICloudMark {
                    id: iCloudMark
                    visible: row.syncsWithICloud
                }
                Text {
                    id: dot
                    text: "\u00b7"
                    font: AppStyle.metadata
                    color: AppColors.textSecondary
                }
                Text {
                    id: lastUsedText
                    objectName: row.objectName + ".lastUsed"
                    text: row.lastUsed
                    font: AppStyle.metadata
                    color: AppColors.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    // The first to give up room when the line runs short.
                    Layout.preferredWidth: details.lastUsedWidth
                    Layout.maximumWidth: details.lastUsedWidth
                    Layout.minimumWidth: details.lastUsedWidth
                }
                AppBadge {
                    id: kindBadge
                    objectName: row.objectName + ".kindBadge"
                    visible: row.kindBadge !== ""
                    text: row.kindBadge
                    tone: "accent"
                    Accessible.name: row.kindBadge + ". " + row.kindHelp
                    Layout.minimumWidth: implicitWidth
                    HoverHandler { id: kindHover }
                    Basic.ToolTip.visible: kindHover.hovered && row.kindHelp !== "" && row.showsToolTips
                    Basic.ToolTip.text: row.kindHelp
                }
                AppBadge {
                    id: copiesBadge
                    objectName: row.objectName + ".copiesBadge"
                    visible: row.copiesText !== ""
                    text: row.copiesText
                    tone: "warning"
                    Accessible.name: row.copiesAccessibility
                    Layout.minimumWidth: implicitWidth
                    HoverHandler { id: copiesHover }
                    Basic.ToolTip.visible: copiesHover.hovered && row.showsToolTips
                    Basic.ToolTip.text: row.copiesHelp
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    implicitHeight: 1
                }
            }
        }

        Item { Layout.minimumWidth: 12; Layout.preferredWidth: 12 }

        Text {
            id: sizeText
            objectName: row.objectName + ".size"
            text: row.sizeText
            font: AppStyle.monospaced(AppStyle.numbers(AppStyle.weight(AppStyle.metadata, Font.Medium)))
            color: AppColors.textPrimary
            Layout.alignment: Qt.AlignVCenter
        }
    }

    ScanRowContextMenu {
        id: contextMenu
        onEntryChosen: path => row.menuEntryChosen(path)
    }
}
