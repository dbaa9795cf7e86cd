import QtQuick
import Vantorel

// A grey placeholder bar for a title, caption, size or badge that is still
// being measured.
Rectangle {
    property real cornerRadius: 4

    implicitWidth: 80
    implicitHeight: 12
    radius: cornerRadius
    color: Qt.rgba(AppColors.textSecondary.r, AppColors.textSecondary.g, AppColors.textSecondary.b, 0.15)
    Accessible.ignored: true
}
