import QtQuick
import Vantorel

// Stands in for a whole screen that needs Full Disk Access: the feature's
// symbol, title and message, and "Look deeper", which asks the main window
// for the look-deeper sheet. The text block stays within 440 points and
// centred in all the space it is given.
Item {
    id: view

    // The central store; only its isLookDeeperPresented flag is touched.
    required property QtObject store
    property int feature: LockedFeature.LargeFiles

    implicitWidth: block.implicitWidth + 48
    implicitHeight: block.implicitHeight + 48

    Column {
        id: block
        objectName: "block"
        anchors.centerIn: parent
        width: Math.min(LimitedAccess.lockedTextMaxWidth, view.width - 48)
        spacing: 16
        Accessible.role: Accessible.Grouping

        Symbol {
            anchors.horizontalCenter: parent.horizontalCenter
            systemImage: LimitedAccess.symbol(view.feature)
            size: 30
            color: AppColors.textSecondary
        }
        Column {
            width: parent.width
            spacing: 8
            Text {
                objectName: "title"
                width: parent.width
                text: LimitedAccess.title(view.feature)
                font: AppStyle.sectionTitle
                color: AppColors.textPrimary
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                objectName: "message"
                width: parent.width
                text: LimitedAccess.message(view.feature)
                font: AppStyle.callout
                color: AppColors.textSecondary
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
        AppButton {
            objectName: "lookDeeper"
            anchors.horizontalCenter: parent.horizontalCenter
            role: ButtonRole.Primary
            size: ButtonSize.Regular
            widthRule: ButtonWidthRule.Fit
            systemImage: "lock.open"
            text: Strings.localized("Look deeper")
            onClicked: view.store.isLookDeeperPresented = true
        }
    }
}
