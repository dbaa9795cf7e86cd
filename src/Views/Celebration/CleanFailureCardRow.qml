import QtQuick
import Vantorel

// One failure of the card: a tile coloured by its reason, the item's name
// and the reason's explanation, then the one control that fits the reason.
// `failure` is a row of the celebration controller.
Item {
    id: row

    required property var failure
    property bool isRetrying: false
    property bool retryChangedNothing: false

    signal openSettings()
    signal retry(string id)
    signal showInFinder(string id)

    readonly property string tone: row.failure.tone
    readonly property color tileFill: tone === "danger" ? AppColors.statusDangerFill
                                    : tone === "warning" ? AppColors.statusCheckFill : AppColors.statusUnsureFill
    readonly property color tileForeground: tone === "danger" ? AppColors.statusDangerText
                                          : tone === "warning" ? AppColors.statusCheckText : AppColors.statusUnsureText

    implicitHeight: Math.max(texts.implicitHeight, tile.height)

    Rectangle {
        id: tile
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        radius: 6
        color: row.tileFill
        Accessible.ignored: true

        Symbol {
            anchors.centerIn: parent
            systemImage: row.failure.systemImage
            size: 13
            font.weight: Font.DemiBold
            color: row.tileForeground
        }
    }

    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: controls.left
        anchors.rightMargin: controls.width > 0 ? 12 : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Text {
            objectName: "failureName"
            width: parent.width
            text: row.failure.displayName
            textFormat: Text.PlainText
            font: AppStyle.rowTitle
            color: AppColors.textPrimary
            maximumLineCount: 1
            elide: Text.ElideMiddle
        }
        Text {
            width: parent.width
            text: row.failure.explanation
            textFormat: Text.StyledText
            font: AppStyle.callout
            color: AppColors.textSecondary
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "retryChangedNothing"
            width: parent.width
            visible: row.retryChangedNothing
            text: Strings.localized("Tried again, still couldn't remove it.")
            font: AppStyle.callout
            color: AppColors.statusDangerText
            wrapMode: Text.WordWrap
        }
    }

    Row {
        id: controls
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        AppButton {
            objectName: "showInFinder"
            visible: row.failure.offersFinderRemoval
            role: ButtonRole.Secondary
            size: ButtonSize.Small
            text: Strings.localized("Show in Finder")
            onClicked: row.showInFinder(row.failure.id)
        }
        AppButton {
            objectName: "openSettings"
            visible: row.failure.showsOpenSettings
            role: ButtonRole.Secondary
            size: ButtonSize.Small
            text: Strings.localized("Open Settings")
            onClicked: row.openSettings()
        }
        AppButton {
            objectName: "retry"
            visible: row.failure.showsRetry
            enabled: !row.isRetrying
            role: ButtonRole.Secondary
            size: ButtonSize.Small
            text: row.isRetrying ? "" : row.failure.retryTitle
            onClicked: row.retry(row.failure.id)

            ScanningRing {
                objectName: "retryActivity"
                visible: row.isRetrying
                anchors.centerIn: parent
                width: 11
                height: 11
                compact: true
            }
        }
        AppBadge {
            objectName: "statusBadge"
            anchors.verticalCenter: parent.verticalCenter
            visible: !row.failure.showsRetry && row.failure.statusBadge !== ""
            text: row.failure.statusBadge
            tone: row.tone
        }
    }
}
