import QtQuick
import QtQuick.Templates as T
import Vantorel

// A card saying the last scan ran with limited access; the whole card is
// clickable and asks the main window for the look-deeper sheet. Hosts that
// insert or remove it fade it in and out.
T.AbstractButton {
    id: notice

    // The central store; only its isLookDeeperPresented flag is touched.
    required property QtObject store

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight
    Accessible.name: Strings.localized("Limited scan. Let Brisklet look deeper.")
    onClicked: store.isLookDeeperPresented = true

    FocusRing {
        owner: notice
        cornerRadius: 14
    }

    contentItem: Item {}
    background: Rectangle {
        id: card
        implicitWidth: 12 + lock.width + 8 + texts.implicitWidth + 8 + chevron.width + 12
        implicitHeight: texts.implicitHeight + 24
        radius: 14
        color: AppColors.fillSecondary
        opacity: notice.down ? 0.7 : 1

        Symbol {
            id: lock
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            systemImage: "lock"
            size: 12
            width: 20
            font.weight: Font.DemiBold
            color: AppColors.textSecondary
        }
        Column {
            id: texts
            x: lock.x + lock.width + 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                text: Strings.localized("Limited scan")
                font: AppStyle.weight(AppStyle.callout, Font.DemiBold)
                color: AppColors.textPrimary
                Accessible.ignored: true
            }
            Text {
                text: Strings.localized("Let Brisklet look deeper")
                font: AppStyle.metadataEmphasis
                color: AppColors.textSecondary
                Accessible.ignored: true
            }
        }
        Symbol {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            systemImage: "chevron.right"
            size: 9
            width: 10
            font.weight: Font.DemiBold
            color: AppColors.textTertiary
        }
    }
}
