#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Platform/Clock.h"
#include "Services/EntryPoints/State/IntentRouter.h"

// The three actions the application offers launchers and the command line
// (`Vantorel --intent NAME`): scan for junk, clean safe junk, uninstall an
// app. Each hands its work to the intent router and turns the outcome into
// its answer; none fails towards its caller.
namespace vantorel {

// What an action answers: the plain dialog text and the same text with its
// size figure in bold. Both empty for the uninstall action.
struct IntentResult {
    std::string dialog;
    StyledAnswer value;

    bool operator==(const IntentResult&) const = default;
};

struct CleanSafeJunkIntent {
    static constexpr std::string_view title = "Clean Safe Junk";
    static QCoro::Task<IntentResult> perform(IntentRouter& router, bool reduceMotion, Date now);
};

struct ScanForJunkIntent {
    static constexpr std::string_view title = "Scan for Junk";
    static QCoro::Task<IntentResult> perform(IntentRouter& router);
};

struct UninstallAppIntent {
    static constexpr std::string_view title = "Uninstall an App";
    static constexpr std::string_view parameterTitle = "App";
    // Starts the uninstaller flow and answers at once: whatever it decides
    // (the review, a refusal, nothing) happens in the application.
    static IntentResult perform(IntentRouter& router, std::string appID, std::string name);
};

// The actions as the desktop publishes them without the user building
// anything: in this order, each with its command-line name, short title,
// symbol and phrases. "%app" stands for the application's name, "%target"
// for the app to uninstall.
struct AppShortcut {
    std::string_view intent;
    std::string_view shortTitle;
    std::string_view symbol;
    // The desktop's icon name for the symbol.
    std::string_view iconName;
    std::vector<std::string_view> phrases;
};

namespace KestroAppShortcuts {

inline constexpr std::string_view scanForJunk = "scan-for-junk";
inline constexpr std::string_view cleanSafeJunk = "clean-safe-junk";
inline constexpr std::string_view uninstallApp = "uninstall-app";

const std::vector<AppShortcut>& appShortcuts();
// The desktop entry's "Keywords=" value: each phrase without the
// application's name, the words that join it and the app placeholder,
// lower-cased, each once, in order.
std::string desktopKeywords();
// Asks the desktop to refresh the actions' app parameters. The desktop entry
// names no installed app, so there is nothing to refresh.
void refreshAppList();

}  // namespace KestroAppShortcuts

}  // namespace vantorel
