import QtQuick
import Vantorel

// A ring around a symbol, for outcomes without a checkmark.
Item {
    id: badge

    property string systemImage
    property color color: AppColors.statusCheckText

    implicitWidth: 88
    implicitHeight: 88

    CompletionRing { strokeColor: badge.color }
    Symbol {
        anchors.centerIn: parent
        systemImage: badge.systemImage
        size: 36
        font.weight: Font.DemiBold
        color: badge.color
    }
}
