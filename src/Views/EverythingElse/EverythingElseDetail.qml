pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic as Basic
import Vantorel

// The panel under an opened tile. It explains the space (its kind, bytes
// and bucket), why the app leaves it alone and where the user can act. The
// buttons only point elsewhere (reveal, the Trash, the advice): removing
// is never done from here.
Rectangle {
    id: panel

    required property EverythingElseDetailModel detail

    objectName: "everythingElse.detail"
    width: 380
    implicitHeight: column.implicitHeight + 32
    color: Qt.rgba(AppColors.surfaceRaised.r, AppColors.surfaceRaised.g, AppColors.surfaceRaised.b, 0.88)
    radius: 10
    border.width: 0.5
    border.color: AppColors.borderStrong

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        Row {
            width: parent.width
            spacing: 8
            Rectangle {
                width: 10
                height: 10
                radius: 4
                anchors.verticalCenter: parent.verticalCenter
                color: AppColors.named(panel.detail.colorName, AppColors.isDark)
                Accessible.ignored: true
            }
            Text {
                objectName: "everythingElse.detail.title"
                width: parent.width - 18 - 12 - size.width
                text: panel.detail.title
                font: AppStyle.sectionTitle
                color: AppColors.textPrimary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                id: size
                objectName: "everythingElse.detail.size"
                text: panel.detail.sizeText
                font: AppStyle.numbers(AppStyle.headline)
                color: AppColors.textSecondary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        AppBadge {
            objectName: "everythingElse.detail.badge"
            visible: panel.detail.badge !== ""
            text: panel.detail.badge
            tone: "neutral"
            HoverHandler { id: badgeHover }
            Basic.ToolTip.visible: badgeHover.hovered
            Basic.ToolTip.text: panel.detail.badgeHelp
        }
        Text {
            objectName: "everythingElse.detail.note"
            width: parent.width
            text: panel.detail.note
            font: AppStyle.callout
            color: AppColors.textSecondary
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "everythingElse.detail.bucket"
            width: parent.width
            textFormat: Text.StyledText
            text: "<b>" + panel.detail.bucketName + "</b> · <font color=\"" + AppColors.textSecondary + "\">"
                  + panel.detail.bucketExplanation + "</font>"
            font: AppStyle.callout
            color: AppColors.textPrimary
            wrapMode: Text.Wrap
        }
        // The "why", folded each time a panel opens.
        Item {
            objectName: "everythingElse.detail.why"
            visible: panel.detail.showsWhy
            width: parent.width
            height: visible ? whyRow.implicitHeight : 0
            Accessible.role: Accessible.Button
            Accessible.name: whyLabel.text
            Row {
                id: whyRow
                spacing: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Symbols.glyph("chevron.right")
                    font.family: Symbols.fontFamily
                    font.pixelSize: 10
                    color: AppColors.textSecondary
                    rotation: panel.detail.isShowingWhy ? 90 : 0
                    Accessible.ignored: true
                }
                Text {
                    id: whyLabel
                    text: Strings.localized("Why isn't this cleanable?")
                    font: AppStyle.callout
                    color: AppColors.textSecondary
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: panel.detail.isShowingWhy = !panel.detail.isShowingWhy
            }
        }
        Text {
            objectName: "everythingElse.detail.whyText"
            visible: panel.detail.showsWhy && panel.detail.isShowingWhy
            width: parent.width
            text: panel.detail.whyText
            font: AppStyle.callout
            color: AppColors.textSecondary
            wrapMode: Text.Wrap
        }
        // The biggest of a roll-up's folders, each with its reveal button.
        // The rows are made once, as many as a roll-up lists, and filled
        // from the open tile, so opening a panel makes no items.
        Column {
            id: smallerColumn
            objectName: "everythingElse.detail.smaller"
            visible: panel.detail.smallerRows.length > 0
            width: parent.width
            Repeater {
                model: panel.detail.smallerRowLimit
                delegate: Item {
                    id: smallerRow
                    required property int index
                    readonly property var modelData: index < panel.detail.smallerRows.length
                                                     ? panel.detail.smallerRows[index]
                                                     : ({ name: "", sizeText: "", location: "" })
                    objectName: "everythingElse.detail.smaller." + index
                    visible: index < panel.detail.smallerRows.length
                    width: smallerColumn.width
                    height: visible ? Math.max(rowName.implicitHeight, reveal.height) + 4 : 0
                    HoverHandler { id: rowHover }
                    Basic.ToolTip.visible: rowHover.hovered
                    Basic.ToolTip.text: smallerRow.modelData.location
                    Text {
                        id: rowName
                        objectName: "everythingElse.detail.smaller." + smallerRow.index + ".name"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - rowSize.width - reveal.width - 8 - 12
                        text: smallerRow.modelData.name
                        font: AppStyle.rowTitle
                        color: AppColors.textPrimary
                        elide: Text.ElideMiddle
                    }
                    Text {
                        id: rowSize
                        objectName: "everythingElse.detail.smaller." + smallerRow.index + ".size"
                        anchors.right: reveal.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: smallerRow.modelData.sizeText
                        font: AppStyle.numbers(AppStyle.metadata)
                        color: AppColors.textSecondary
                    }
                    AppButton {
                        id: reveal
                        objectName: "everythingElse.detail.smaller." + smallerRow.index + ".reveal"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        role: ButtonRole.Quiet
                        size: ButtonSize.Small
                        widthRule: ButtonWidthRule.Square
                        systemImage: "folder"
                        Accessible.name: Strings.localized("Show in Finder")
                        Basic.ToolTip.visible: hovered
                        Basic.ToolTip.text: Strings.localized("Show in Finder")
                        onClicked: panel.detail.showSmallerInFinder(smallerRow.index)
                    }
                }
            }
        }
        Text {
            objectName: "everythingElse.detail.more"
            visible: text !== ""
            width: parent.width
            topPadding: 4
            text: panel.detail.moreText
            font: AppStyle.metadata
            color: AppColors.textTertiary
        }
        Row {
            visible: panel.detail.showsFinder || panel.detail.showsOpenTrash
            anchors.right: parent.right
            spacing: 8
            AppButton {
                objectName: "everythingElse.detail.showInFinder"
                visible: panel.detail.showsFinder
                role: ButtonRole.Secondary
                size: ButtonSize.Small
                widthRule: ButtonWidthRule.Fit
                text: Strings.localized("Show in Finder")
                onClicked: panel.detail.showInFinder()
            }
            AppButton {
                objectName: "everythingElse.detail.advice"
                visible: panel.detail.adviceTitle !== ""
                role: ButtonRole.Primary
                size: ButtonSize.Small
                widthRule: ButtonWidthRule.Fit
                text: panel.detail.adviceTitle
                onClicked: panel.detail.performAdvice()
            }
            AppButton {
                objectName: "everythingElse.detail.openTrash"
                visible: panel.detail.showsOpenTrash
                role: ButtonRole.Secondary
                size: ButtonSize.Small
                widthRule: ButtonWidthRule.Fit
                text: Strings.localized("Open Trash")
                onClicked: panel.detail.openTrash()
            }
        }
    }
}
