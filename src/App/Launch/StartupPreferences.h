#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

class BackgroundFileWriter;
class UserDefaults;

// The start-up preferences as stored: the menu-bar icon and the hidden Dock
// icon. The Dock icon may be hidden only while the menu-bar icon is on.
namespace StartupPreferences {

inline constexpr std::string_view showMenuBarIconKey = "startup.showMenuBarIcon";
inline constexpr std::string_view hideDockIconKey = "startup.hideDockIcon";

// Settles the stored preferences right after the first-run gate: with no
// value at all for the menu-bar icon (a launch argument counts as one), a
// fresh install starts without it and a returning user gets it; a hidden
// Dock icon without the menu-bar icon is repaired.
void resolvePersistedModes(bool isFreshInstall, UserDefaults& defaults);

bool persistedShowsMenuBarIcon(const UserDefaults& defaults);
bool persistedHidesDockIcon(const UserDefaults& defaults);

}  // namespace StartupPreferences

// The application as a login item of the user's session.
class LoginItemControlling {
public:
    virtual ~LoginItemControlling() = default;
    virtual bool isRegistered() const = 0;
    virtual bool isRegisteredOrAwaitingApproval() const = 0;
    // Whether the item is enabled afterwards; a failure answers false.
    virtual bool registerItem() = 0;
    // Failures are dropped: the status read afterwards tells.
    virtual void unregisterItem() = 0;
    // Told, on any thread, when a change that `registerItem` or
    // `unregisterItem` left on its way has reached the disk or failed: the
    // status may read otherwise from then on.
    virtual void observeSettled(std::function<void()> settled) { (void)settled; }
};

// The login item as an XDG autostart entry: the session starts the
// application with "--login-item", which the launch context recognises.
// Registration is immediate here, so no item ever awaits approval.
//
// The entry is written and removed on a background writer (the process's
// own when it has one, else here and now), so the switch never waits for
// the disk; until the writer gets to it, the status reads the change on
// its way.
class AutostartLoginItem final : public LoginItemControlling {
public:
    // `entryFile` is the desktop entry to write; `command` the executable
    // and arguments it starts (the login-item flag is added). `writer`
    // stands in for the process's background writer.
    AutostartLoginItem(std::filesystem::path entryFile, std::vector<std::string> command,
                       BackgroundFileWriter* writer = nullptr);

    // "$XDG_CONFIG_HOME/autostart/local.vantorel.app.desktop" starting this
    // executable.
    static AutostartLoginItem live();

    bool isRegistered() const override;
    bool isRegisteredOrAwaitingApproval() const override { return isRegistered(); }
    bool registerItem() override;
    void unregisterItem() override;
    void observeSettled(std::function<void()> settled) override { settled_ = std::move(settled); }

    // The desktop entry's text; none when the command cannot be written
    // on one Exec line.
    std::optional<std::string> entryText() const;

private:
    BackgroundFileWriter* writer() const;
    void handOver(std::optional<std::string> text);

    std::filesystem::path entryFile_;
    std::vector<std::string> command_;
    BackgroundFileWriter* writer_ = nullptr;
    std::function<void()> settled_;
};

}  // namespace vantorel
