#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Models/CommandLineTools.h"
#include "Models/InstalledApps.h"
#include "Utilities/ProcessRunner.h"

// The apps Homebrew installed as casks, read from the Caskroom of each
// installation prefix (`brew` never runs to find them), and the commands
// that uninstall a cask and clean up after it. Stateless.
namespace vantorel::HomebrewCaskCatalog {

// Runs a tool: the executable, its arguments and its whole environment;
// none when it could not be started.
using Runner = std::function<std::optional<ProcessRunner::Output>(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::map<std::string, std::string>& environment)>;

// The machine's Homebrew prefixes, in the order they are tried: Apple
// silicon's "/opt/homebrew", then "/usr/local", then Linuxbrew's.
std::vector<std::filesystem::path> defaultPrefixes();

// "<prefix>/bin/brew".
std::filesystem::path brewExecutable(const HomebrewCask& cask);

// The cask of each app, by the app's standardized bundle path. A prefix
// counts only with an executable "bin/brew"; a cask counts only when its
// version folders link to exactly one app; the first prefix, then the first
// token in name order, wins an app claimed twice.
std::map<std::string, HomebrewCask> installedCasks(const std::vector<std::filesystem::path>& prefixes);

// The uninstall of a cask as a package-manager tool; without an executable
// `brew` the tool has none.
PackageManagerTool uninstallTool(const HomebrewCask& cask, const std::filesystem::path& bundleURL,
                                 const std::filesystem::path& home);

// Runs "brew cleanup --scrub <token>" for the cask (giving up after two
// minutes); false when the token is not a valid cask name, `brew` is
// missing, or the run did not succeed.
bool cleanup(const HomebrewCask& cask, const std::filesystem::path& home, const Runner& runner = {});

}  // namespace vantorel::HomebrewCaskCatalog
