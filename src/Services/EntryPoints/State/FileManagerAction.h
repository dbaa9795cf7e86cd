#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The "Uninstall with Brisklet" entry of the file managers' context menus:
// a service-menu file for Dolphin and the other KIO file managers, and a
// script for Nautilus. Both start `Vantorel --uninstall -- <paths>` with
// each selected path as one argument of its own, never inside a shell
// string, so no file name can add an argument or run a command.
//
// Neither desktop can limit an entry to folders named "*.app": the entry
// shows on folders, and the application answers a selection without an app
// with its own refusal.
namespace vantorel::FileManagerAction {

inline constexpr const char* title = "Uninstall with Brisklet";

struct Places {
    std::filesystem::path serviceMenu;
    std::filesystem::path nautilusScript;
    // The application's executable that both entries start.
    std::filesystem::path executable;

    // Below the user's data folder ($XDG_DATA_HOME, else ~/.local/share),
    // starting this process's executable.
    static Places live();
};

// The files' texts; none when the executable's path cannot be written on
// an entry's Exec line (a line break).
std::optional<std::string> serviceMenuText(const std::filesystem::path& executable);
std::string nautilusScriptText(const std::filesystem::path& executable);

// Writes both files (executable, as the file managers require) when
// `enabled`, removes them otherwise. False when a file could not be
// written or removed; a missing file is already removed.
bool apply(const Places& places, bool enabled);

}  // namespace vantorel::FileManagerAction
