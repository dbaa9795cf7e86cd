import QtQuick
import Vantorel

// A small rounded text badge in one of five tones (neutral, accent, safe,
// warning, danger). Given a safety `level` ("safe", "medium", "unknown") it
// shows the level's name in the level's tone.
Rectangle {
    id: badge

    property string text
    property string tone: "neutral"
    property string level

    readonly property string shownText: level !== "" ? ControlStyle.safetyLevelName(level) : Strings.localized(text)
    readonly property string shownTone: level !== "" ? ControlStyle.badgeTone(level) : tone
    readonly property var colors: ControlStyle.badgeColors(shownTone)

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 6
    color: AppColors.named(colors.fill, AppColors.isDark)

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.shownText
        font: AppStyle.metadataEmphasis
        color: AppColors.named(badge.colors.text, AppColors.isDark)
    }

    // The border is drawn inside the fill, over it.
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "transparent"
        border.width: 0.5
        border.color: {
            const c = AppColors.named(badge.colors.border, AppColors.isDark)
            return Qt.rgba(c.r, c.g, c.b, badge.colors.borderOpacity)
        }
    }
}
