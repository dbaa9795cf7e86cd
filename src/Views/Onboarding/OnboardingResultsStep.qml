pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Vantorel

// The results of the first scan: how much can be cleaned, what that amount
// compares to, and one row per category. It has no controls; the footer
// belongs to the flow.
Item {
    id: step

    required property OnboardingFlowModel flow

    objectName: "onboarding.results"
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(520, step.width)
        spacing: 24

        ColumnLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            spacing: 32

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    objectName: "onboarding.results.total"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: step.flow.resultsTotalText
                    font: AppStyle.numbers(AppStyle.display)
                    color: AppColors.textPrimary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: step.flow.resultsTotalAccessibleName
                }
                Text {
                    objectName: "onboarding.results.subtitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Strings.localized("ready to clean on your Mac")
                    font: AppStyle.weight(AppStyle.sectionTitle, Font.Medium)
                    color: AppColors.textSecondary
                }
            }
            OnboardingSizeComparisonLine {
                objectName: "onboarding.results.comparison"
                Layout.alignment: Qt.AlignHCenter
                availableWidth: column.width
                visible: step.flow.resultsComparisonItems.length > 0
                items: step.flow.resultsComparisonItems
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(300, column.width)
            Layout.maximumWidth: 300
            spacing: 8
            Repeater {
                model: step.flow.resultsCategories
                delegate: OnboardingResultsCategoryRow {
                    id: categoryRow
                    required property var modelData
                    required property int index
                    objectName: "onboarding.results.category." + modelData.kind
                    Layout.fillWidth: true
                    symbol: modelData.symbol
                    title: modelData.title
                    formattedSize: modelData.size
                    OnboardingFadeIn { target: categoryRow; index: categoryRow.index }
                }
            }
        }
    }
}
