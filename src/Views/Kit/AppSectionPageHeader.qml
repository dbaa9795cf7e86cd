import QtQuick
import Vantorel

// The header at the top of a section page: the title, a subtitle line whose
// figures roll when they change (shown only for a non-empty subtitle), an
// optional accessory and tail on that line, and trailing controls. The texts
// of the subtitle line are shown verbatim.
Item {
    id: header

    property string title
    property string subtitle
    property Component subtitleAccessory
    property string subtitleTail
    // The controls at the right (scan and clean buttons, menus).
    default property alias trailing: trailingRow.data

    readonly property bool showsSubtitle: subtitle !== ""
    readonly property var insets: PageChrome.headerPadding()
    // The width the title block may take beside the trailing controls.
    readonly property real titleRoom: header.width - header.insets.leading - header.insets.trailing - 16 - trailingRow.implicitWidth

    implicitWidth: header.insets.leading + titleBlock.implicitWidth + 16 + trailingRow.implicitWidth + header.insets.trailing
    implicitHeight: header.insets.top + Math.max(titleBlock.implicitHeight, trailingRow.implicitHeight) + header.insets.bottom

    Column {
        id: titleBlock
        x: header.insets.leading
        y: header.insets.top
        width: Math.min(implicitWidth, header.titleRoom)
        spacing: 4

        // A long title gives way to the trailing controls, never under them:
        // first by a smaller size, and only past that by an ellipsis.
        Text {
            objectName: "title"
            width: Math.min(implicitWidth, header.titleRoom)
            elide: Text.ElideRight
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(AppStyle.pageTitle.pixelSize * 0.75)
            text: Strings.localized(header.title)
            font: AppStyle.pageTitle
            color: AppColors.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            objectName: "subtitleLine"
            visible: header.showsSubtitle
            spacing: 4

            RollingText {
                objectName: "subtitle"
                value: header.subtitle
                font: AppStyle.numbers(AppStyle.metadata)
                color: AppColors.textSecondary
            }
            Loader {
                sourceComponent: header.subtitleAccessory
                active: header.subtitleAccessory !== null
                anchors.verticalCenter: parent.verticalCenter
            }
            RollingText {
                objectName: "subtitleTail"
                visible: header.subtitleTail !== ""
                value: header.subtitleTail
                font: AppStyle.numbers(AppStyle.metadata)
                color: AppColors.textSecondary
            }
        }
    }

    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: header.insets.trailing
        y: header.insets.top
        spacing: 8
    }
}
