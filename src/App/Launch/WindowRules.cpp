#include "App/Launch/WindowRules.h"

#include <algorithm>
#include <cmath>

namespace vantorel::WindowRules {

std::optional<Frame> clampFrame(const Frame& frame, double width, double minHeight) {
    const double targetHeight = std::max(minHeight, frame.height);
    const bool widthOff = std::abs(frame.width - width) > tolerance;
    const bool heightOff = std::abs(frame.height - targetHeight) > tolerance;
    if (!widthOff && !heightOff) return std::nullopt;
    Frame clamped = frame;
    // The right edge stays: the left edge moves by the change of width.
    clamped.x = frame.x - (width - frame.width);
    clamped.width = width;
    // The origin is the top left, so keeping the top edge keeps y.
    if (heightOff) clamped.height = targetHeight;
    return clamped;
}

Size resizeProposal(const Size& proposed, double width, double minHeight) {
    return {width, proposed.height <= minHeight ? minHeight : proposed.height};
}

bool shouldQuit(bool showsMenuBarIcon, bool closedByApplication, bool closingIsOnScreenMainWindow,
                bool anotherMainWindowOnScreen) {
    return !showsMenuBarIcon && !closedByApplication && closingIsOnScreenMainWindow && !anotherMainWindowOnScreen;
}

CloseDecision windowCloseDecision(bool isCleaning, bool closeQuitsApp) {
    return isCleaning && closeQuitsApp ? CloseDecision::quitInstead : CloseDecision::close;
}

}  // namespace vantorel::WindowRules
