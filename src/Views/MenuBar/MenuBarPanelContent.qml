pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Vantorel

// What the tray panel shows: the status line of the menu-bar model's state
// and the four action rows. A change of state fades the new line in with a
// short upward slide.
Item {
    id: content

    required property MenuBarPanelModel panel

    implicitWidth: 240
    implicitHeight: column.implicitHeight + 12

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 6
        spacing: 2

        Item {
            id: status
            objectName: "menuBar.status"
            Layout.fillWidth: true
            // Narrower than a native panel's insets, so the status texts fit
            // on one line in this desktop's wider fonts.
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 4
            Layout.bottomMargin: 2
            implicitHeight: Math.max(24, line.implicitHeight)

            Item {
                id: line
                objectName: "menuBar.line." + content.panel.state
                width: parent.width
                implicitHeight: content.panel.state === "cleaning" ? cleaning.implicitHeight
                                : content.panel.state === "cleaned" ? Math.max(24, cleanedTitle.implicitHeight) : 24
                opacity: content.panel.statusOpacity * fade

                // The slide and fade of a new line.
                property real slide: 0
                property real fade: 1
                transform: Translate { y: line.slide }
                Connections {
                    target: content.panel
                    function onStatusChanged() {
                        if (line.lastState === content.panel.state)
                            return
                        line.lastState = content.panel.state
                        if (Motion.reduced || !content.panel.animatesStateChange)
                            return
                        arrival.restart()
                    }
                }
                property string lastState: content.panel.state
                ParallelAnimation {
                    id: arrival
                    SpringNumberAnimation {
                        target: line; property: "slide"; from: 5; to: 0
                        response: 0.4; dampingFraction: 0.9
                    }
                    SpringNumberAnimation {
                        target: line; property: "fade"; from: 0; to: 1
                        response: 0.4; dampingFraction: 0.9
                    }
                }

                // checking
                RowLayout {
                    anchors.fill: parent
                    visible: content.panel.state === "checking"
                    spacing: 8
                    // The control's own padding would leave a dot at this
                    // size: a larger indicator, scaled down, in the
                    // secondary text colour of either appearance.
                    Item {
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        Basic.BusyIndicator {
                            objectName: "menuBar.spinner"
                            anchors.centerIn: parent
                            width: 28
                            height: 28
                            padding: 2
                            scale: 16 / 24
                            running: parent.visible && Window.visibility !== Window.Minimized
                            palette.dark: AppColors.textPrimary
                        }
                    }
                    Text {
                        objectName: "menuBar.phrase"
                        text: content.panel.phrase
                        font: AppStyle.rowTitle
                        color: AppColors.textPrimary
                        Layout.fillWidth: true
                    }
                }

                // clear, ready, cleaned
                RowLayout {
                    anchors.fill: parent
                    visible: content.panel.state === "clear" || content.panel.state === "ready"
                             || content.panel.state === "cleaned"
                    spacing: 8
                    Symbol {
                        visible: content.panel.state === "cleaned"
                        systemImage: "checkmark.circle.fill"
                        size: 16
                        color: AppColors.statusSafeText
                    }
                    Text {
                        id: cleanedTitle
                        objectName: "menuBar.title"
                        visible: content.panel.state !== "ready"
                        text: content.panel.title
                        font: AppStyle.headline
                        color: AppColors.textPrimary
                        // An unusually long figure breaks the line rather
                        // than losing its end.
                        wrapMode: Text.Wrap
                        Layout.fillWidth: content.panel.state === "cleaned"
                    }
                    RowLayout {
                        visible: content.panel.state === "ready"
                        spacing: 0
                        Text {
                            objectName: "menuBar.figure"
                            text: content.panel.figure
                            font: AppStyle.numbers(AppStyle.sectionTitle)
                            color: AppColors.textPrimary
                        }
                        Text {
                            objectName: "menuBar.figureSuffix"
                            text: content.panel.figureSuffix
                            font: AppStyle.body
                            color: AppColors.textSecondary
                        }
                    }
                    Item {
                        visible: content.panel.state !== "cleaned"
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        visible: content.panel.showsAgo
                        spacing: 4
                        Symbol {
                            systemImage: "clock"
                            size: 10
                            color: AppColors.textSecondary
                        }
                        Text {
                            objectName: "menuBar.ago"
                            text: content.panel.agoText
                            font: AppStyle.numbers(AppStyle.callout)
                            color: AppColors.textSecondary
                        }
                    }
                }

                // cleaning
                ColumnLayout {
                    id: cleaning
                    anchors.left: parent.left
                    anchors.right: parent.right
                    visible: content.panel.state === "cleaning"
                    spacing: 8
                    Text {
                        text: content.panel.title
                        font: AppStyle.headline
                        color: AppColors.textPrimary
                    }
                    Item {
                        objectName: "menuBar.bar"
                        Layout.fillWidth: true
                        implicitHeight: 4
                        Rectangle {
                            anchors.fill: parent
                            radius: 2
                            color: AppColors.fillSecondaryPressed
                        }
                        Rectangle {
                            objectName: "menuBar.barFill"
                            height: parent.height
                            width: parent.width * content.panel.barFraction
                            radius: 2
                            color: AppColors.actionPrimary
                        }
                    }
                    Text {
                        objectName: "menuBar.progress"
                        text: content.panel.progressText
                        font: AppStyle.metadata
                        color: AppColors.textSecondary
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 2
            Layout.bottomMargin: 2
            implicitHeight: 1
            color: AppColors.borderSubtle
            opacity: 0.5
        }

        MenuBarPanelRow {
            objectName: "menuBar.clean"
            title: Strings.localized("Clean Safe Files")
            rowEnabled: content.panel.canClean
            onTriggered: content.panel.clean()
        }
        MenuBarPanelRow {
            objectName: "menuBar.scan"
            title: Strings.localized("Scan Caches & Developer Tools")
            rowEnabled: content.panel.canScan
            onTriggered: content.panel.scan()
        }
        MenuBarPanelRow {
            objectName: "menuBar.open"
            title: Strings.localized("Open Brisklet")
            onTriggered: content.panel.openWindow()
        }
        MenuBarPanelRow {
            objectName: "menuBar.quit"
            title: Strings.localized("Quit")
            onTriggered: content.panel.quit()
        }
    }
}
