import QtQuick
import Vantorel

// The activity gradient of the palette, leading to trailing, for filled
// rectangles (the broom's floor and head).
Gradient {
    id: activity

    readonly property var activityGradient: AppColors.activityGradient

    orientation: Gradient.Horizontal
    GradientStop { position: activity.activityGradient.stops[0].position; color: activity.activityGradient.stops[0].color }
    GradientStop { position: activity.activityGradient.stops[1].position; color: activity.activityGradient.stops[1].color }
    GradientStop { position: activity.activityGradient.stops[2].position; color: activity.activityGradient.stops[2].color }
    GradientStop { position: activity.activityGradient.stops[3].position; color: activity.activityGradient.stops[3].color }
    GradientStop { position: activity.activityGradient.stops[4].position; color: activity.activityGradient.stops[4].color }
}
