#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Models/CommandLineTools.h"

// What the application knows of the package managers whose own commands
// remove their tools: names, commands, the names they accept, and how to
// run Homebrew of one installation. Stateless.
namespace vantorel::PackageManagers {

// "Homebrew" (formulae and casks), "npm", "pipx", "uv", "Cargo".
std::string_view displayName(PackageManager manager);
// The uninstall command before the package name ("brew", "uninstall", "--cask").
const std::vector<std::string>& commandPrefix(PackageManager manager);
// At most 214 characters matching the manager's naming rule; a name that
// fails is never passed to the manager.
bool isValidPackageName(PackageManager manager, std::string_view name);

// The names of a folder's entries that are folders themselves (links not
// followed) and not hidden, sorted; empty when the folder cannot be read.
std::vector<std::string> directoryNames(const std::filesystem::path& folder);

// The environment `brew` of one prefix runs in: the user's home, a fixed
// search path led by the prefix's "bin", English messages, the user's
// name and temporary folder, and no auto-update, hints, clean-up or prompts.
std::map<std::string, std::string> homebrewEnvironment(const std::filesystem::path& prefix,
                                                       const std::filesystem::path& home);

}  // namespace vantorel::PackageManagers
