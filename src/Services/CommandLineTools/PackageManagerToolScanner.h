#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Models/CommandLineTools.h"

// Tools the user installed through a package manager: Homebrew, npm's
// globals, pipx, uv and cargo. Finding them runs no program: folder listings and a few
// small files suffice. A found tool records everything its removal will
// need, from the manager's path and arguments to the environment, so the
// removal does no second lookup. Thread-safe: nothing is kept.
namespace vantorel::PackageManagerToolScanner {

using Environment = std::map<std::string, std::string>;

// Where the scan looks.
struct Roots {
    std::filesystem::path home;
    std::vector<std::filesystem::path> homebrewPrefixes;

    // The home folder and the platform's Homebrew prefixes: the Mac's
    // ("/opt/homebrew", "/usr/local"), then Linux's.
    static Roots live(const std::filesystem::path& home);

    bool operator==(const Roots&) const = default;
};

// One Node installation: "lib/node_modules" holds its global packages,
// "bin" its "node" and "npm".
struct NodePrefix {
    std::filesystem::path prefix;
    std::optional<std::string> context;  // "Node 20.11.1" for an nvm version

    bool operator==(const NodePrefix&) const = default;
};

// Every manager's tools: Homebrew, npm, pipx, uv, then cargo, each in its
// own order; a package found twice is listed twice.
std::vector<PackageManagerTool> tools(const Roots& roots);

// The whole environment of an uninstall command: the home, a search path
// of `path` then the four system folders, English messages, the user's
// name and temporary folder when this process has them, then `extra`.
// Nothing else of this process's environment passes on.
Environment environment(const Roots& roots, const std::vector<std::string>& path, const Environment& extra = {});
// The environment `brew` of one prefix runs in: no auto-update, hints,
// clean-up or prompts.
Environment homebrewEnvironment(const std::filesystem::path& prefix, const std::filesystem::path& home);

// The names of a folder's entries that are folders themselves (links not
// followed) and not hidden, in code-point order; empty when the folder
// cannot be read.
std::vector<std::string> directoryNames(const std::filesystem::path& folder);

// A regular file (links followed) that this user may execute.
bool isExecutableFile(const std::filesystem::path& path);

// ---- The discoveries ---------------------------------------------------

// Formulae installed on request, under each prefix's "Cellar".
std::vector<PackageManagerTool> homebrewFormulae(const Roots& roots);
// Any version of the formula has a receipt saying it was asked for.
bool isInstalledOnRequest(const std::filesystem::path& formula);

// Global npm packages of every Node prefix; one without its own "npm" is
// removed by the first complete installation's, pointed at its prefix.
std::vector<PackageManagerTool> npmGlobals(const Roots& roots);
// The Homebrew prefixes, nvm's versions (oldest first), then ".npmrc"'s.
std::vector<NodePrefix> nodePrefixes(const Roots& roots);
// The "prefix" of the user's ".npmrc", when absolute or home-relative.
std::optional<std::filesystem::path> npmrcPrefix(const std::filesystem::path& home);
// The packages in a "node_modules" folder ("@scope/name" for scoped ones),
// less those that ship with Node.
std::vector<std::string> npmPackageNames(const std::filesystem::path& nodeModules);

std::vector<PackageManagerTool> pipxVenvs(const Roots& roots);
std::vector<PackageManagerTool> uvTools(const Roots& roots);
std::vector<PackageManagerTool> cargoInstalls(const Roots& roots);

}  // namespace vantorel::PackageManagerToolScanner
