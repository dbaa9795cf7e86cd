import QtQuick
import Vantorel

// Unbound on purpose: Qt 6.4 cannot load an inline component bound to its
// file into a Loader.

// "done in <time>" under a finished cleanup, with a bolt that charges for a
// fast one (under 3 seconds) and a clock otherwise. `timeText` is the
// duration as the caller formatted it; every new `boltFlashToken` of 1 or
// more flashes the bolt once.
Item {
    id: tagline

    property real elapsedSeconds: 0
    property string timeText
    property int boltFlashToken: 0

    readonly property bool isFastClean: elapsedSeconds < 3

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0

        Loader {
            objectName: tagline.isFastClean ? "bolt" : "clock"
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: tagline.isFastClean ? boltComponent : clockComponent
        }
        Item { width: 6; height: 1 }
        Text {
            id: prefix
            anchors.verticalCenter: parent.verticalCenter
            text: Strings.localized("done in ")
            font: AppStyle.weight(AppStyle.body, Font.Normal)
            color: AppColors.textSecondary
        }
        Text {
            objectName: "time"
            anchors.verticalCenter: parent.verticalCenter
            // Cut at its end when the tagline is narrower than its text.
            width: tagline.width > 0 ? Math.min(implicitWidth, Math.max(0, tagline.width - x)) : implicitWidth
            text: tagline.timeText
            font: AppStyle.weight(AppStyle.body, Font.DemiBold)
            color: AppColors.textSecondary
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    Component {
        id: boltComponent
        // qmllint disable unqualified
        CompletionBoltAnchor { flashToken: tagline.boltFlashToken }
        // qmllint enable unqualified
    }
    Component {
        id: clockComponent
        Symbol {
            systemImage: "clock"
            size: 10
            color: AppColors.textTertiary
        }
    }
}
