pragma ComponentBehavior: Bound
import QtQuick
import Vantorel

// A suite's members as overlapping icons, drawn back to front so the lead
// lies on top. Where each icon sits, at rest and spread apart, comes with
// the row; this only places them.
Item {
    id: fan

    // [{bundlePath, restAngle, restOffset, spreadAngle, spreadOffset, isOnTop}]
    property var icons: []
    property real iconSide: 46
    property bool isSpread: false

    implicitWidth: iconSide * 2
    implicitHeight: iconSide
    Accessible.ignored: true

    Repeater {
        model: fan.icons
        delegate: Item {
            id: slot
            required property var modelData
            width: fan.iconSide
            height: fan.iconSide
            x: (fan.width - width) / 2 + (fan.isSpread ? modelData.spreadOffset : modelData.restOffset)
            y: (fan.height - height) / 2
            z: modelData.isOnTop ? 1 : 0
            // Turned about the middle of its bottom edge.
            transformOrigin: Item.Bottom
            rotation: fan.isSpread ? modelData.spreadAngle : modelData.restAngle
            // The fan springs apart under the pointer and back.
            Behavior on rotation {
                enabled: !Motion.reduced
                NumberAnimation { duration: AppGroupMotion.fanSpreadDuration; easing: AppGroupMotion.fanSpreadEasing }
            }
            Behavior on x {
                enabled: !Motion.reduced
                NumberAnimation { duration: AppGroupMotion.fanSpreadDuration; easing: AppGroupMotion.fanSpreadEasing }
            }
            // Each icon casts its shadow on the ones below it.
            InstalledAppIcon {
                id: slotIcon
                objectName: "appGroupFan.icon"
                anchors.fill: parent
                anchors.margins: -slotIcon.shadowInset
                castsShadow: true
                bundlePath: slot.modelData.bundlePath
            }
        }
    }
}
