import QtQuick
import Vantorel

// The chrome every card of the overview sits in: a raised, rounded,
// lightly outlined surface.
Rectangle {
    radius: 16
    color: AppColors.surfaceRaised
    border.color: AppColors.borderSubtle
    border.width: 1
}
