#pragma once

#include <optional>

namespace vantorel {

// The rules of the main window's size and of quitting when it closes, apart
// from any window system so they can be checked on their own.
namespace WindowRules {

inline constexpr double fixedWidth = 980;
inline constexpr double minimumHeight = 600;
// Frames within this many points of their target are left alone.
inline constexpr double tolerance = 0.5;

// A window frame with its origin at the top left, in points.
struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Frame&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// The frame a window must take to keep `width` and at least `minHeight`,
// its right and top edges staying where they are; none when the frame is
// already within the tolerance.
std::optional<Frame> clampFrame(const Frame& frame, double width = fixedWidth, double minHeight = minimumHeight);

// The size a resize by the user ends at: the fixed width, and the proposed
// height but never below the minimum.
Size resizeProposal(const Size& proposed, double width = fixedWidth, double minHeight = minimumHeight);

// What the close quitter looks at, for one window of the application.
struct WindowState {
    bool isMainWindow = false;
    bool isSheet = false;
    bool isVisible = false;
    bool isMinimized = false;

    // A main window on screen: visible or in the task bar, and not a sheet.
    bool isOnScreenMainWindow() const { return isMainWindow && !isSheet && (isVisible || isMinimized); }
};

// Closing a window quits when the menu-bar icon is off, the application
// itself is not the one closing it, and it is the last main window on screen.
bool shouldQuit(bool showsMenuBarIcon, bool closedByApplication, bool closingIsOnScreenMainWindow,
                bool anotherMainWindowOnScreen);

enum class CloseDecision { close, quitInstead };

// During a cleanup a close that would quit becomes a quit request, so it
// passes the same question as any quit.
CloseDecision windowCloseDecision(bool isCleaning, bool closeQuitsApp);

}  // namespace WindowRules
}  // namespace vantorel
