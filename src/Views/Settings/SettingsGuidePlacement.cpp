/*
 * Supplies the localised wording of the settings guide and works out where its panel stands next
 * to another window. Neither function keeps state, so a caller can ask again whenever a window or
 * screen moves. Placement first picks a screen, then tries right, left and below of the window in
 * that order, and last pulls the top edge into the visible frame.
 */
#include "SettingsGuidePlacement.h"

#include <algorithm>

#include "Services/SystemModels/AppleIntelligenceDownloadBlock.h"
#include "Utilities/Localization.h"
#include "Utilities/State/QtText.h"

namespace vantorel::settings {

namespace {

constexpr int settingsGuideGap = 16;

QString settingsGuideText(const char* key) {
    return qtText(localized(key));
}

// x + width, not QRect::right(), which stops one short of the edge.
int settingsGuideMaxX(const QRect& rect) {
    return rect.x() + rect.width();
}
int settingsGuideMaxY(const QRect& rect) {
    return rect.y() + rect.height();
}

}  // namespace

SettingsGuideTexts settingsGuideTexts(SettingsGuidePanel::Guide guide) {
    // The profile's name is quoted as System Settings shows it, never translated.
    const QString profile = qtText(std::string(AppleIntelligenceDownloadBlock::profileDisplayName));
    // Shared by both guides as their last step, so it is looked up once.
    const QString password = settingsGuideText("Enter your password if it asks for one.");
    switch (guide) {
    case SettingsGuidePanel::Guide::installProfile:
        // The name goes in after the lookup, because the text with its %1 is the localisation key.
        return {settingsGuideText("Install the Brisklet profile"),
                {settingsGuideText("In System Settings, double-click \"%1\" under Downloaded.").arg(profile),
                 settingsGuideText("Click Install…, then Install again when macOS asks."), password}};
    case SettingsGuidePanel::Guide::removeProfile:
        return {settingsGuideText("Remove the Brisklet profile"),
                {settingsGuideText("In System Settings, select \"%1\".").arg(profile),
                 settingsGuideText("Click the minus button below the list, then Remove."), password}};
    }
    // Reached only by a value outside the enum; the guide then has no title and no steps.
    return {};
}

std::optional<QPoint> settingsGuideOrigin(QSize panel, const std::optional<QRect>& settings,
                                          const std::vector<SettingsGuideScreen>& screens, int primary) {
    const SettingsGuideScreen* screen = nullptr;
    if (settings) {
        // The first screen in list order wins, even when the window covers more of a later one.
        const auto touched =
            std::ranges::find_if(screens, [&](const auto& candidate) { return candidate.frame.intersects(*settings); });
        if (touched != screens.end()) screen = &*touched;
    }
    // Also the fallback for a window that touches no screen. An index of -1 fails the range test
    // and leads to no position.
    if (!screen && primary >= 0 && primary < static_cast<int>(screens.size())) screen = &screens[primary];
    if (!screen) return std::nullopt;
    const QRect& visible = screen->visibleFrame;
    const int width = panel.width();
    const int height = panel.height();

    if (!settings) return QPoint(settingsGuideMaxX(visible) - width - settingsGuideGap, visible.y() + settingsGuideGap);

    const QRect& window = *settings;
    QPoint origin;
    // With a visible frame 1440 wide from x 0 and a panel 300 wide, a window from 200 to 900 needs
    // 1216, so the panel goes right at 916. A window from 500 to 1400 would need 1716, so it goes
    // left at 184.
    if (settingsGuideMaxX(visible) >= settingsGuideMaxX(window) + settingsGuideGap + width)
        origin = {settingsGuideMaxX(window) + settingsGuideGap, window.y()};
    else if (visible.x() <= window.x() - width - settingsGuideGap)
        origin = {window.x() - width - settingsGuideGap, window.y()};
    else
        origin = {window.x(), settingsGuideMaxY(window) + settingsGuideGap};
    // Kept on the screen top to bottom; sideways it may run off, as the
    // window it follows does.
    origin.setY(std::max(visible.y(), std::min(settingsGuideMaxY(visible) - height, origin.y())));
    // The inner min lifts a panel that hangs too low; the outer max is applied last, so a panel
    // taller than the visible frame still shows its top.
    return origin;
}

}  // namespace vantorel::settings
