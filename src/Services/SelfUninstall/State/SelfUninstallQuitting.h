#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "Services/ShellServices/ShellServices.h"
#include "Utilities/State/AppTimers.h"

namespace vantorel {

// The end of a self-uninstall: the sheet closes, the application quits, and
// at termination the user defaults go when the settings went to the Trash.
class LiveSelfUninstallState final : public SelfUninstallState {
public:
    bool clearsDefaultsOnQuit() const override;
    void finishQuit() override;
};

namespace SelfUninstallQuitting {

inline constexpr int sheetPolls = 40;
inline constexpr std::chrono::milliseconds sheetPollInterval{50};

struct Host {
    // A window of the application still shows an attached sheet.
    std::function<bool()> hasAttachedSheet;
    std::function<void()> terminate;
    std::shared_ptr<AppTimers> timers;

    // The application's windows, its quit and the event loop's timers.
    static Host live();
};

// Runs `closing` (which closes the sheet), waits while a sheet is still
// attached, at most the polls allow, then quits the application.
void quitClosingSheet(std::function<void()> closing, Host host = Host::live());

}  // namespace SelfUninstallQuitting

}  // namespace vantorel
