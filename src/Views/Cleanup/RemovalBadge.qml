import QtQuick
import QtQuick.Layouts
import Vantorel

// "Removing items…" in the window's corner while a removal runs that no
// progress overlay follows. It takes no clicks.
Rectangle {
    id: badge

    property string title

    objectName: "removalBadge"
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 24
    radius: 14
    color: Qt.rgba(AppColors.surfaceCard.r, AppColors.surfaceCard.g, AppColors.surfaceCard.b, 0.92)
    border.width: 1
    border.color: AppColors.borderSubtle
    enabled: false

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 8
        SweepingActivity {
            Layout.preferredWidth: 54
            Layout.preferredHeight: 30
        }
        Text {
            text: badge.title
            font: AppStyle.weight(AppStyle.callout, Font.DemiBold)
            color: AppColors.textPrimary
        }
    }
}
