#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// Whether the session started the application as a login item: the
// autostart entry adds "--login-item" to the command line. Main thread only.
class LaunchContext {
public:
    static constexpr std::string_view loginItemFlag = "--login-item";

    static LaunchContext& shared();

    static bool isLoginItemLaunch(const std::vector<std::string>& arguments);

    // Judges the launch from its arguments; none (nothing known of the
    // launch) leaves the judgement as it was, and a login-item launch once
    // seen stays one.
    void captureLaunchKind(const std::optional<std::vector<std::string>>& arguments);
    // Unknown counts as an ordinary launch.
    bool launchedAsLoginItem() const { return cached_.value_or(false); }

    // A login-item launch shows no window when the menu-bar icon is on and
    // onboarding is done.
    static bool shouldSuppressInitialWindow(bool showsMenuBarIcon, bool launchedAsLoginItem,
                                            bool hasCompletedOnboarding) {
        return showsMenuBarIcon && launchedAsLoginItem && hasCompletedOnboarding;
    }

private:
    std::optional<bool> cached_;
};

}  // namespace vantorel
