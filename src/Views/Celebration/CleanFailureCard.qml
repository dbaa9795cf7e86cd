pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantorel

// The items a cleanup could not remove, one row each in the order given,
// under an optional header that counts them and offers "Retry all". Keeps
// no state: the caller passes the rows, which of them are being retried and
// which retries changed nothing, and hears every action.
Rectangle {
    id: card

    property var failures: []
    property bool showsHeader: true
    property var retryingIDs: []
    property var retryFailedIDs: []

    signal openSettings()
    signal retry(string id)
    signal retryAll()
    signal showInFinder(string id)

    readonly property bool scrolls: failures.length >= 5
    readonly property bool offersRetryAll: CelebrationTexts.failureCardOffersRetryAll(failures)

    implicitWidth: 520
    implicitHeight: content.implicitHeight
    radius: 14
    color: AppColors.surfaceCard
    Accessible.role: Accessible.List

    ColumnLayout {
        id: content
        width: parent.width
        spacing: 0

        RowLayout {
            objectName: "cardHeader"
            visible: card.showsHeader
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 12

            Text {
                objectName: "cardHeaderText"
                Layout.fillWidth: true
                text: CelebrationTexts.failureCardHeader(card.failures.length)
                font: AppStyle.headline
                color: AppColors.textPrimary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            AppButton {
                objectName: "retryAll"
                visible: card.offersRetryAll
                enabled: card.retryingIDs.length === 0
                role: ButtonRole.Quiet
                size: ButtonSize.Small
                text: Strings.localized("Retry all")
                onClicked: card.retryAll()
            }
        }
        Rectangle {
            visible: card.showsHeader
            Layout.fillWidth: true
            Layout.preferredHeight: 0.5
            color: AppColors.borderSubtle
        }

        ScrollView {
            objectName: "rowsScroll"
            Layout.fillWidth: true
            Layout.preferredHeight: card.scrolls ? 212 : rows.implicitHeight
            clip: card.scrolls
            ScrollBar.vertical.policy: card.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            contentWidth: availableWidth

            ColumnLayout {
                id: rows
                width: parent.width
                spacing: 0

                Repeater {
                    model: card.failures
                    delegate: ColumnLayout {
                        id: entry

                        required property var modelData
                        required property int index

                        Layout.fillWidth: true
                        spacing: 0

                        Rectangle {
                            visible: entry.index > 0
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            Layout.preferredHeight: 0.5
                            color: AppColors.borderSubtle
                        }
                        CleanFailureCardRow {
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            Layout.topMargin: 12
                            Layout.bottomMargin: 12
                            failure: entry.modelData
                            isRetrying: card.retryingIDs.indexOf(entry.modelData.id) >= 0
                            retryChangedNothing: card.retryFailedIDs.indexOf(entry.modelData.id) >= 0
                            onOpenSettings: card.openSettings()
                            onRetry: id => card.retry(id)
                            onShowInFinder: id => card.showInFinder(id)
                        }
                    }
                }
            }
        }
    }

    // The outline is drawn over the rows, inside the card's edge.
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: 0.5
        border.color: AppColors.borderSubtle
    }
}
