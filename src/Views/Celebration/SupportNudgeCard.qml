import QtQuick
import QtQuick.Layouts
import Vantorel

// A capsule that marks a lifetime milestone cleaned with the application and
// offers its maker's support page; after the page was opened, a thank-you
// instead of the button. It only reports the click.
Rectangle {
    id: card

    property real milestoneBytes: 0
    property bool linkOpened: false

    signal openLink()

    implicitWidth: row.implicitWidth + 16 + 6
    implicitHeight: Math.max(row.implicitHeight + 12, 36)
    radius: height / 2
    color: AppColors.surfaceCard
    border.width: 0.5
    border.color: AppColors.borderSubtle

    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 16
        spacing: 8

        Symbol {
            systemImage: "rosette"
            size: 13
            font.weight: Font.Medium
            color: AppColors.textSecondary
        }
        Text {
            objectName: "supportSentence"
            text: CelebrationTexts.supportCardSentence(card.milestoneBytes)
            font: AppStyle.numbers(AppStyle.rowTitle)
            color: AppColors.textPrimary
            maximumLineCount: 1
        }
        Text {
            text: "·"
            font: AppStyle.rowTitle
            color: AppColors.textTertiary
            Accessible.ignored: true
        }
        Text {
            objectName: "supportThanks"
            visible: card.linkOpened
            Layout.rightMargin: 6
            text: Strings.localized("Thanks, that means a lot.")
            font: AppStyle.rowTitle
            color: AppColors.textSecondary
        }
        AppButton {
            objectName: "supportButton"
            visible: !card.linkOpened
            role: ButtonRole.Secondary
            size: ButtonSize.Small
            systemImage: "cup.and.saucer"
            text: Strings.localized("Buy me a coffee")
            onClicked: card.openLink()
        }
    }
}
