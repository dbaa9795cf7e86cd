import QtQuick
import QtQuick.Layouts
import Vantorel

// One failure of the card: a tile coloured by its reason, the item's name
// and the reason's explanation, then the one control that fits the reason.
// `failure` is a row of the celebration controller.
RowLayout {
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

    spacing: 12

    Rectangle {
        Layout.preferredWidth: 28
        Layout.preferredHeight: 28
        Layout.alignment: Qt.AlignVCenter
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

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 4

        Text {
            objectName: "failureName"
            Layout.fillWidth: true
            text: row.failure.displayName
            font: AppStyle.rowTitle
            color: AppColors.textPrimary
            maximumLineCount: 1
            elide: Text.ElideMiddle
        }
        Text {
            Layout.fillWidth: true
            text: row.failure.explanation
            textFormat: Text.StyledText
            font: AppStyle.callout
            color: AppColors.textSecondary
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "retryChangedNothing"
            Layout.fillWidth: true
            visible: row.retryChangedNothing
            text: Strings.localized("Tried again, still couldn't remove it.")
            font: AppStyle.callout
            color: AppColors.statusDangerText
            wrapMode: Text.WordWrap
        }
    }

    AppButton {
        objectName: "showInFinder"
        visible: row.failure.offersFinderRemoval
        role: "secondary"
        size: "small"
        text: Strings.localized("Show in Finder")
        onClicked: row.showInFinder(row.failure.id)
    }
    AppButton {
        objectName: "openSettings"
        visible: row.failure.showsOpenSettings
        role: "secondary"
        size: "small"
        text: Strings.localized("Open Settings")
        onClicked: row.openSettings()
    }
    AppButton {
        id: retryButton
        objectName: "retry"
        visible: row.failure.showsRetry
        enabled: !row.isRetrying
        role: "secondary"
        size: "small"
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
        visible: !row.failure.showsRetry && row.failure.statusBadge !== ""
        text: row.failure.statusBadge
        tone: row.tone
    }
}
