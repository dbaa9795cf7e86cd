import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantorel

// The RAM Booster sheet: the machine's memory figures, the clearer of this
// application's own in-memory caches, and the running apps that can be
// asked to quit. Its model lives while the sheet shows, so each opening
// reads everything afresh. Return is "Done".
WindowSheet {
    id: sheet

    signal doneRequested()

    objectName: "memoryToolsSheet"
    onKeyPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Escape) {
            sheet.doneRequested()
            event.accepted = true
        }
    }

    Loader {
        id: page
        active: sheet.shown
        sourceComponent: pageComponent
    }

    Component {
        id: pageComponent

        Item {
            id: body

            readonly property MemoryToolsSheetModel tools: MemoryToolsSheetModel {}

            implicitWidth: 590
            implicitHeight: column.implicitHeight + 2 * 25

            ColumnLayout {
                id: column
                objectName: "memoryTools.content"
                anchors.fill: parent
                anchors.margins: 25
                spacing: 16

                RowLayout {
                    spacing: 8
                    Symbol {
                        systemImage: "memorychip"
                        size: 20
                        color: AppColors.textPrimary
                    }
                    Text {
                        objectName: "memoryTools.title"
                        text: Strings.localized("RAM Booster")
                        font: AppStyle.weight(AppStyle.title, Font.Bold)
                        color: AppColors.textPrimary
                    }
                }

                RowLayout {
                    objectName: "memoryTools.figures"
                    spacing: 22
                    Repeater {
                        model: body.tools.figures
                        delegate: ColumnLayout {
                            id: figureColumn
                            required property var modelData
                            required property int index
                            objectName: "memoryTools.figure." + index
                            spacing: 4
                            Text {
                                objectName: "memoryTools.figure." + figureColumn.index + ".label"
                                text: figureColumn.modelData.label
                                font: AppStyle.metadata
                                color: AppColors.textSecondary
                            }
                            Text {
                                objectName: "memoryTools.figure." + figureColumn.index + ".value"
                                text: figureColumn.modelData.value
                                font: AppStyle.numbers(AppStyle.headline)
                                color: AppColors.textPrimary
                            }
                        }
                    }
                }

                Rectangle {
                    implicitHeight: 1
                    color: AppColors.borderSubtle
                    Layout.fillWidth: true
                }

                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 4
                        Text {
                            text: Strings.localized("RAM Cache Cleaner")
                            font: AppStyle.headline
                            color: AppColors.textPrimary
                        }
                        Text {
                            text: Strings.localized("Clear Brisklet\u2019s in-memory icons and thumbnails.")
                            font: AppStyle.body
                            color: AppColors.textSecondary
                        }
                    }
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "memoryTools.clearCache"
                        text: Strings.localized("Clear RAM Cache")
                        onClicked: body.tools.clearCache()
                    }
                }

                Rectangle {
                    implicitHeight: 1
                    color: AppColors.borderSubtle
                    Layout.fillWidth: true
                }

                Text {
                    text: Strings.localized("Running Apps")
                    font: AppStyle.headline
                    color: AppColors.textPrimary
                }
                Text {
                    text: Strings.localized("Quit an app you no longer need. Apps can ask you to save changes.")
                    font: AppStyle.body
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 175

                    // An empty box would read as a failure: it says why it is empty.
                    Text {
                        objectName: "memoryTools.appsPlaceholder"
                        anchors.centerIn: parent
                        width: parent.width - 32
                        visible: text !== ""
                        text: body.tools.appsPlaceholder
                        font: AppStyle.body
                        color: AppColors.textSecondary
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                    }

                    ListView {
                        id: appList
                        objectName: "memoryTools.apps"
                        anchors.fill: parent
                        clip: true
                        spacing: 8
                        boundsBehavior: Flickable.StopAtBounds
                        model: body.tools.apps
                        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                        delegate: RowLayout {
                            id: appRow
                            required property string title
                            required property int pid
                            objectName: "memoryTools.app." + pid
                            width: ListView.view.width - 8
                            spacing: 8
                            Text {
                                objectName: "memoryTools.app." + appRow.pid + ".name"
                                text: appRow.title
                                font: AppStyle.body
                                color: AppColors.textPrimary
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            AppButton {
                                objectName: "memoryTools.app." + appRow.pid + ".quit"
                                text: Strings.localized("Quit\u2026")
                                // qmllint disable unqualified
                                onClicked: body.tools.askToQuit(appRow.pid)
                                // qmllint enable unqualified
                            }
                        }
                    }
                }

                Text {
                    objectName: "memoryTools.message"
                    visible: body.tools.hasMessage
                    text: body.tools.message
                    font: AppStyle.body
                    color: AppColors.textSecondary
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                RowLayout {
                    Layout.fillWidth: true
                    AppButton {
                        objectName: "memoryTools.refresh"
                        text: Strings.localized("Refresh")
                        onClicked: body.tools.refresh()
                    }
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "memoryTools.done"
                        text: Strings.localized("Done")
                        role: ButtonRole.Primary
                        // qmllint disable unqualified
                        onClicked: sheet.doneRequested()
                        // qmllint enable unqualified
                    }
                }
            }

            // Keys go back to the sheet once the confirmation has closed.
            Connections {
                target: body.tools
                function onChanged() {
                    // qmllint disable unqualified
                    if (!body.tools.hasPendingQuit && sheet.opened)
                        sheet.contentItem.forceActiveFocus()
                    // qmllint enable unqualified
                }
            }

            // The platform's confirmation, drawn over the sheet.
            CleanupAlert {
                key: "memoryQuit"
                shown: body.tools.hasPendingQuit
                title: Strings.localized("Quit this app?")
                message: body.tools.pendingQuitName
                cancelTitle: Strings.localized("Cancel")
                confirmTitle: Strings.localized("Request Quit")
                destructive: false
                onCancelRequested: body.tools.cancelQuit()
                onConfirmRequested: body.tools.confirmQuit()
            }
        }
    }
}
