import QtQuick
import QtQuick.Templates as T
import Vantorel

// One row of the sidebar: icon, title and an optional trailing accessory
// ("none"; "value" with `accessoryText`, dimmed or not; "progress", a scan
// ring). Selected rows take the tint at 0.2 behind them, hovered ones the
// raised surface. Clicking emits `clicked`.
T.AbstractButton {
    id: row

    property string title
    property string systemImage
    property color tint
    property bool isSelected: false
    property string accessory: "none"
    property string accessoryText
    property bool accessoryDimmed: false
    // The object name of the accessory's text, for hosts that find it by name.
    property string accessoryName: "accessoryValue"

    hoverEnabled: true
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    text: Strings.localized(title)

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.selectable: true
    Accessible.selected: isSelected

    FocusRing {
        owner: row
        cornerRadius: 8
    }

    contentItem: Item {
        implicitWidth: navIcon.implicitWidth + 8 + titleLabel.implicitWidth + 6 + accessoryItem.implicitWidth
        implicitHeight: Math.max(navIcon.implicitHeight, titleLabel.implicitHeight, accessoryItem.implicitHeight)

        AppNavIcon {
            id: navIcon
            anchors.verticalCenter: parent.verticalCenter
            systemImage: row.systemImage
            tint: row.tint
            isSelected: row.isSelected
        }
        Text {
            id: titleLabel
            objectName: "title"
            anchors.verticalCenter: parent.verticalCenter
            x: navIcon.width + 8
            // The title keeps its width before the accessory does.
            width: Math.min(implicitWidth, parent.width - x - 6 - accessoryItem.implicitWidth)
            text: row.text
            font: AppStyle.weight(AppStyle.body, row.isSelected ? Font.DemiBold : Font.Medium)
            color: row.isSelected ? AppColors.textPrimary : AppColors.textSecondary
            maximumLineCount: 1
            // Beside a wide figure the title takes a point less rather
            // than losing its end.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: font.pixelSize - 2
            elide: Text.ElideRight
        }
        Item {
            id: accessoryItem
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: row.accessory === "progress" ? 15 : row.accessory === "value" ? valueLabel.implicitWidth : 0
            implicitHeight: row.accessory === "progress" ? 15 : row.accessory === "value" ? valueLabel.implicitHeight : 0
            width: implicitWidth
            height: implicitHeight

            Text {
                id: valueLabel
                objectName: row.accessoryName
                visible: row.accessory === "value"
                text: Strings.localized(row.accessoryText)
                font: AppStyle.numbers(AppStyle.metadataEmphasis)
                color: row.accessoryDimmed ? AppColors.textTertiary : AppColors.textSecondary
                // A recorded figure must read as one at a glance: the two
                // text colours alone are too close to tell apart.
                opacity: row.accessoryDimmed ? 0.55 : 1
                maximumLineCount: 1
            }
            Loader {
                objectName: "accessoryProgress"
                active: row.accessory === "progress"
                anchors.fill: parent
                sourceComponent: ScanningRing {
                    // Found by the row's accessory name: "navAccessory.protection.progress".
                    // qmllint disable unqualified
                    objectName: row.accessoryName + ".progress"
                    // qmllint enable unqualified
                    symbol: "magnifyingglass"
                    compact: true
                    Accessible.ignored: false
                    Accessible.name: Strings.localized("Scanning")
                }
            }
        }
    }

    // Hover and selection fade separately, each at its own pace; a selected
    // row shows its selection even under the pointer.
    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: AppColors.surfaceRaised
            opacity: row.hovered && !row.isSelected ? 1 : 0
            Behavior on opacity {
                enabled: !Motion.reduced
                NumberAnimation { duration: 160; easing.type: Easing.OutQuad }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.2)
            opacity: row.isSelected ? 1 : 0
            Behavior on opacity {
                enabled: !Motion.reduced
                NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
            }
        }
    }
}
