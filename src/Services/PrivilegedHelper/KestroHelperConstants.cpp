/*
 * Decides from a path's text and its links whether an item lies where it may be taken from. Both
 * location checks first pass the path through linkFreePath and stop if it returns nothing. The
 * uninstall check then compares the parent with the leftover roots and falls back to the app
 * bundle rule, while the installer check leaves the decision to MacOSInstallLeftovers. Comparisons
 * are between strings, so both sides must be standardized first.
 */
#include "Services/PrivilegedHelper/KestroHelperConstants.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Platform/AppBundleReach.h"
#include "Platform/PlatformRoots.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::KestroHelperConstants {
namespace {

constexpr std::array<std::string_view, 9> homeLeftoverFolders{
    "Library/Application Support",
    "Library/Caches",
    "Library/HTTPStorages",
    "Library/Preferences",
    "Library/Containers",
    "Library/Group Containers",
    "Library/Saved Application State",
    "Library/Logs",
    "Library/LaunchAgents",
};

constexpr std::array<std::string_view, 3> systemLeftoverFolders{"LaunchDaemons", "Application Support", "LaunchAgents"};

// The standardized path when no symbolic link lies on the way to it. The
// item itself may be one: the move opens it without following and refuses
// it there, so a link is told apart from a place that is not allowed.
std::optional<std::string> linkFreePath(const std::filesystem::path& path) {
    std::string standardized = standardizedPath(path);
    const std::string parent = parentPath(standardized);
    // A parent without links resolves to itself. If "/home/u/Library" is a link to "/data/lib",
    // the parent "/home/u/Library/Caches" resolves to "/data/lib/Caches", the texts differ and the
    // path is turned away.
    if (resolvedPath(parent) != parent) return std::nullopt;
    return standardized;
}

}  // namespace

std::vector<std::string> leftoverRoots(const std::filesystem::path& homeDirectory) {
    const std::filesystem::path home = standardizedPath(homeDirectory);
    std::vector<std::string> roots;
    for (auto folder : homeLeftoverFolders) roots.push_back(standardizedPath(home / folder));
    for (auto folder : systemLeftoverFolders)
        roots.push_back(standardizedPath(PlatformRoots::current().library / folder));
    return roots;
}

bool isAllowedUninstallLocation(const std::filesystem::path& path, const std::filesystem::path& homeDirectory) {
    const auto standardized = linkFreePath(path);
    if (!standardized) return false;
    const auto roots = leftoverRoots(homeDirectory);
    // Comparing the parent for equality admits direct children only. With the home "/home/u",
    // "/home/u/Library/Caches/x" matches; "/home/u/Library/Caches/x/y" and the Caches folder
    // itself do not.
    if (std::find(roots.begin(), roots.end(), parentPath(*standardized)) != roots.end()) return true;
    // Leftovers may have any name, but outside those folders only something named as an app bundle
    // goes on to the depth test.
    if (lowercasedExtension(lastComponent(*standardized)) != "app") return false;
    const std::vector<std::string> appRoots{
        standardizedPath(PlatformRoots::current().applications),
        standardizedPath(std::filesystem::path(standardizedPath(homeDirectory)) / "Applications")};
    return AppBundleReach::folderDepth(*standardized, appRoots).has_value();
}

bool isAllowedInstallLeftoverLocation(const std::filesystem::path& path, const std::filesystem::path& root) {
    const auto standardized = linkFreePath(path);
    return standardized && MacOSInstallLeftovers::isEntryPath(*standardized, root);
}

bool isAllowedMoveSource(const std::filesystem::path& path, const std::filesystem::path& homeDirectory,
                         bool installLeftoverRuleHolds) {
    // The uninstall rule needs no flag and is tried first; the installer rule is evaluated only if
    // that fails and the flag is set.
    return isAllowedUninstallLocation(path, homeDirectory) ||
           (installLeftoverRuleHolds && isAllowedInstallLeftoverLocation(path, MacOSInstallLeftovers::root()));
}

}  // namespace vantorel::KestroHelperConstants
