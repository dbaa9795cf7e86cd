import QtQuick
import QtQuick.Layouts
import Vantorel

// The items only an administrator may move: what is waiting, why macOS asks,
// the state of the secure-removal helper and the one action that fits it,
// with a Finder fallback for a single app. A pure view of its inputs; the
// caller keeps `needsApproval` and `isHelperEnabled` apart.
Rectangle {
    id: panel

    property var items: []
    property bool isHelperEnabled: false
    property bool isHelperUnresponsive: false
    property bool needsApproval: false
    property bool isWorking: false

    signal primaryAction()
    signal revealInFinder()

    readonly property var texts: CelebrationTexts.administratorPanel(items, isHelperEnabled, isHelperUnresponsive,
                                                                     needsApproval)

    implicitWidth: 400
    implicitHeight: content.implicitHeight + 48
    radius: 18
    color: AppColors.surfaceCard

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Symbol {
                Layout.alignment: Qt.AlignHCenter
                systemImage: "lock.shield"
                size: 30
                color: AppColors.textSecondary
            }
            Text {
                objectName: "panelTitle"
                Layout.fillWidth: true
                text: panel.texts.title
                font: AppStyle.sectionTitle
                color: AppColors.textPrimary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "panelNames"
                Layout.fillWidth: true
                visible: panel.texts.namesLine !== ""
                text: panel.texts.namesLine
                textFormat: Text.PlainText
                font: AppStyle.weight(AppStyle.sectionTitle, Font.Normal)
                color: AppColors.textTertiary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "panelExplanation"
                Layout.fillWidth: true
                Layout.topMargin: 2
                text: panel.texts.explanation
                font: AppStyle.weight(AppStyle.sectionTitle, Font.Normal)
                color: AppColors.textSecondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }

        Row {
            objectName: "panelSecureOn"
            Layout.alignment: Qt.AlignHCenter
            visible: panel.texts.status === "secureRemovalOn"
            spacing: 6

            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                systemImage: "checkmark.seal.fill"
                size: 13
                color: AppColors.statusSafeText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: panel.texts.statusText
                font: AppStyle.rowTitle
                color: AppColors.statusSafeText
            }
        }
        Text {
            objectName: "panelStatus"
            Layout.fillWidth: true
            visible: panel.texts.status === "notResponding" || panel.texts.status === "approvalHint"
            text: panel.texts.statusText
            font: AppStyle.body
            color: AppColors.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12

            AppButton {
                objectName: "panelPrimary"
                Layout.fillWidth: true
                role: ButtonRole.Primary
                size: ButtonSize.Large
                widthRule: ButtonWidthRule.Fill
                enabled: !panel.isWorking
                text: panel.isWorking ? "" : panel.texts.primaryTitle
                onClicked: panel.primaryAction()

                ScanningRing {
                    visible: panel.isWorking
                    anchors.centerIn: parent
                    width: 13
                    height: 13
                    compact: true
                }
            }
            AppButton {
                objectName: "panelFinder"
                Layout.fillWidth: true
                visible: panel.texts.showsFinderButton
                role: ButtonRole.Secondary
                size: ButtonSize.Large
                widthRule: ButtonWidthRule.Fill
                text: Strings.localized("Remove in Finder instead")
                onClicked: panel.revealInFinder()
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 2
                text: panel.texts.trustLine
                font: AppStyle.body
                color: AppColors.textTertiary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: panel.radius
        color: "transparent"
        border.width: 0.5
        border.color: AppColors.borderSubtle
    }
}
