/*
 * Finds an app's desktop entry by trying its known names in the session's data folders, then hands
 * the file to gio to launch. Lookup and launch are separate, so desktopEntry can be used with
 * other folders and starts nothing.
 */
#include "Services/EverythingElse/OwningApps.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include "Platform/PlatformRoots.h"
#include "Platform/ProgramLocations.h"
#include "Platform/ToolPaths.h"
#include "Utilities/ProcessRunner.h"

namespace vantorel::OwningApps {

namespace fs = std::filesystem;

std::vector<std::string> desktopEntryNames(const std::string& bundleID) {
    return ProgramLocations::appDesktopEntries(bundleID);
}

// Names form the outer loop, so a preferred name in the last folder wins over a lesser name in the
// first. The error code keeps an unreadable or absent folder from throwing; it simply does not
// match.
std::optional<fs::path> desktopEntry(const std::string& bundleID, const std::vector<fs::path>& folders) {
    for (const auto& name : desktopEntryNames(bundleID))
        for (const auto& folder : folders) {
            std::error_code error;
            const auto entry = folder / "applications" / name;
            if (fs::is_regular_file(entry, error)) return entry;
        }
    return std::nullopt;
}

std::vector<fs::path> dataFolders() {
    const auto& roots = PlatformRoots::current();
    std::vector<fs::path> folders{roots.dataHome};
    folders.insert(folders.end(), roots.dataDirs.begin(), roots.dataDirs.end());
    folders.emplace_back("/var/lib/flatpak/exports/share");
    return folders;
}

void open(const std::string& bundleID) {
    const auto entry = desktopEntry(bundleID, dataFolders());
    if (!entry) return;
    ProcessRunner::run(ToolPaths::path("gio"), {"launch", entry->string()}, 30);
}

}  // namespace vantorel::OwningApps
