#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Where the root helper may take items from. Only the helper decides with
// these; the application asks the helper and reads its answer.
namespace vantorel::KestroHelperConstants {

// The twelve folders whose direct children may move as leftovers: nine in
// the user's Library, then the system Library's launch daemons, application
// support and launch agents. Standardized, in that order.
std::vector<std::string> leftoverRoots(const std::filesystem::path& homeDirectory);

// Whether an item may move as part of an app's removal: no symbolic link on
// its path, and either a direct child of a leftover root or an app bundle
// that the application-folders walk would find in "/Applications" or the
// user's "Applications".
bool isAllowedUninstallLocation(const std::filesystem::path& path, const std::filesystem::path& homeDirectory);

// Whether an item is a direct, offerable entry of the installer data folder
// `root`, with no symbolic link on its path.
bool isAllowedInstallLeftoverLocation(const std::filesystem::path& path, const std::filesystem::path& root);

// Either of the two, the installer rule only while it holds for the request.
bool isAllowedMoveSource(const std::filesystem::path& path, const std::filesystem::path& homeDirectory,
                         bool installLeftoverRuleHolds);

}  // namespace vantorel::KestroHelperConstants
