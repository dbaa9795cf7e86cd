pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// The Everything-else page: the title with the measurement's progress, the
// four bucket figures, the map and the footnote, in one scrolling column.
// It never changes the disk.
Item {
    id: view

    required property QtObject store
    required property QtObject diskStore
    required property QtObject trashStore

    readonly property alias pageModel: pageModel

    objectName: "everythingElseView"

    // The stores' C++ types are not registered with QML.
    // qmllint disable
    EverythingElsePageModel {
        id: pageModel
        store: view.store
        diskStore: view.diskStore
        trashStore: view.trashStore
    }
    // qmllint enable

    Basic.ScrollView {
        id: scroll
        objectName: "everythingElse.scroll"
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        Column {
            id: column
            x: 24
            width: scroll.availableWidth - 48
            spacing: 16
            bottomPadding: 24

            Item {
                width: parent.width
                height: Math.max(pageTitle.implicitHeight, statusLine.implicitHeight)
                Text {
                    id: pageTitle
                    objectName: "everythingElse.title"
                    text: Strings.localized("Everything else")
                    font: AppStyle.pageTitle
                    color: AppColors.textPrimary
                    Accessible.role: Accessible.Heading
                }
                Text {
                    id: statusLine
                    objectName: "everythingElse.statusLine"
                    anchors.right: parent.right
                    anchors.baseline: pageTitle.baseline
                    text: pageModel.statusLine
                    font: AppStyle.numbers(AppStyle.callout)
                    color: AppColors.textSecondary
                }
            }

            // The four cards share the width and the height of the tallest:
            // a name too long for its card wraps inside it.
            RowLayout {
                id: figures
                width: parent.width
                spacing: 12
                Repeater {
                    model: pageModel.figures
                    delegate: OverviewCard {
                        id: card
                        required property var modelData
                        readonly property bool dimmed: pageModel.highlightedBucket !== ""
                                                       && pageModel.highlightedBucket !== modelData.bucket
                        objectName: "everythingElse.figure." + modelData.bucket
                        Layout.preferredWidth: (figures.width - 36) / 4
                        Layout.fillHeight: true
                        implicitHeight: cardColumn.implicitHeight + 24
                        opacity: dimmed ? 0.5 : 1
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.name + ", " + modelData.figure
                        Accessible.description: modelData.explanation
                        Behavior on opacity {
                            enabled: !Motion.reduced
                            NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
                        }
                        HoverHandler {
                            id: cardHover
                            onHoveredChanged: hovered ? pageModel.enterBucket(card.modelData.bucket)
                                                      : pageModel.leaveBucket(card.modelData.bucket)
                        }
                        Basic.ToolTip.visible: cardHover.hovered
                        Basic.ToolTip.text: modelData.explanation
                        Column {
                            id: cardColumn
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 4
                            Row {
                                width: parent.width
                                spacing: 4
                                Rectangle {
                                    id: swatch
                                    width: 10
                                    height: 10
                                    radius: 4
                                    y: (cardName.lineCount > 1 ? cardName.implicitHeight / cardName.lineCount
                                                               : cardName.implicitHeight) / 2 - height / 2
                                    color: AppColors.named(card.modelData.colorName, AppColors.isDark)
                                }
                                Text {
                                    id: cardName
                                    objectName: card.objectName + ".name"
                                    width: parent.width - swatch.width - parent.spacing
                                    text: card.modelData.name
                                    font: AppStyle.callout
                                    color: AppColors.textSecondary
                                    wrapMode: Text.WordWrap
                                }
                            }
                            RollingText {
                                objectName: card.objectName + ".value"
                                value: card.modelData.figure
                                font: AppStyle.numbers(AppStyle.pageTitle)
                                color: card.modelData.isKnown ? AppColors.textPrimary : AppColors.textTertiary
                            }
                        }
                    }
                }
            }

            EverythingElseNestedMap {
                width: parent.width
                page: pageModel
            }

            Row {
                objectName: "everythingElse.footnote"
                visible: pageModel.footnote !== ""
                width: parent.width
                spacing: 4
                Text {
                    objectName: "everythingElse.footnote.text"
                    width: Math.min(implicitWidth, parent.width - 20)
                    text: pageModel.footnote
                    font: AppStyle.metadata
                    color: AppColors.textTertiary
                    wrapMode: Text.Wrap
                }
                Symbol {
                    systemImage: "info.circle"
                    size: 11
                    color: AppColors.textTertiary
                    Accessible.ignored: false
                    Accessible.name: pageModel.footnoteInfo
                    HoverHandler { id: infoHover }
                    Basic.ToolTip.visible: infoHover.hovered
                    Basic.ToolTip.text: pageModel.footnoteInfo
                }
            }
        }
    }

    // Tab onto a control below the fold brings it into view.
    FocusFollower {
        // A scroll view's content item is its Flickable.
        // qmllint disable
        flickable: scroll.contentItem
        // qmllint enable
    }
}
