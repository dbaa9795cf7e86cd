#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The apps the disk map's advice opens, found by bundle identifier: on this
// desktop each known identifier maps to the desktop entries the app installs
// (native or Flatpak), started with `gio launch`. An app not installed here
// has no entry, and opening it does nothing.
namespace vantorel::OwningApps {

// The desktop entry names that stand for the bundle identifier, in
// preference order; empty for an identifier with no app on this desktop.
std::vector<std::string> desktopEntryNames(const std::string& bundleID);

// The first of those entries present in the application folders of the
// given data folders ($XDG_DATA_HOME, then $XDG_DATA_DIRS).
std::optional<std::filesystem::path> desktopEntry(const std::string& bundleID,
                                                  const std::vector<std::filesystem::path>& dataFolders);
// This session's data folders, in lookup order.
std::vector<std::filesystem::path> dataFolders();

// Starts the app when it is installed; blocks until the launcher returns.
void open(const std::string& bundleID);

}  // namespace vantorel::OwningApps
