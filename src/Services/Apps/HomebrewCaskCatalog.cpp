/*
 * Finds which app belongs to which Homebrew cask by following the symbolic links in the version
 * folders back to app bundles, and builds or runs brew commands for one cask. A cask found by
 * installedCasks carries its token and prefix; uninstallTool and cleanup take it back and derive
 * the brew path and the environment from that prefix. The token is checked when it is read from a
 * folder name and again before cleanup passes it to brew.
 */
#include "Services/Apps/HomebrewCaskCatalog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Platform/AppBundleReach.h"
#include "Platform/PlatformRoots.h"
#include "Services/CommandLineTools/PackageManagerToolScanner.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::HomebrewCaskCatalog {
namespace {

namespace fs = std::filesystem;

constexpr double cleanupTimeoutSeconds = 120;

using PackageManagerToolScanner::isExecutableFile;

// Follows links, so a link to a folder counts as one; a dangling link gives false.
bool isFolder(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isValidToken(const std::string& token) {
    return PackageManagers::isValidPackageName(PackageManager::homebrewCask, token);
}

// The apps linked from a folder of a cask version and from its direct
// sub-folders; real app folders are neither taken nor entered.
void collectAppLinks(const fs::path& folder, int depth, std::vector<std::string>& into) {
    // Depth counts folder levels still to read: called with 2, the version folder is read at 2,
    // its sub-folders at 1, and anything deeper returns here at 0.
    if (depth < 1) return;
    std::error_code error;
    // A folder that cannot be opened yields no links; an error midway ends the loop and keeps the
    // links already taken.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".")) continue;
        struct stat info {};
        // lstat rather than stat, since stat would report the link's target and the link itself
        // would never be recognized.
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        if (S_ISLNK(info.st_mode)) {
            if (!AppBundleReach::hasAppExtension(name)) continue;
            std::error_code linkError;
            const fs::path destination = fs::read_symlink(it->path(), linkError);
            if (linkError) continue;
            // A relative link text is relative to the folder holding the link, not to the working
            // directory.
            const std::string target = standardizedPath(destination.is_absolute() ? destination : folder / destination);
            // The target must still exist as a folder, so a link that outlived its app does not
            // count.
            if (AppBundleReach::hasAppExtension(lastComponent(target)) && isFolder(target)) into.push_back(target);
        } else if (S_ISDIR(info.st_mode) && !AppBundleReach::hasAppExtension(name)) {
            collectAppLinks(it->path(), depth - 1, into);
        }
    }
}

std::vector<std::string> appLinkTargets(const fs::path& caskFolder) {
    std::vector<std::string> paths;
    for (const auto& version : PackageManagerToolScanner::directoryNames(caskFolder))
        collectAppLinks(caskFolder / version, 2, paths);
    // Sorting puts equal paths side by side for unique. Two versions that link to the same app
    // thus count as one, which the size test in installedCasks relies on.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

std::optional<ProcessRunner::Output> runWithTimeout(const std::string& executable,
                                                    const std::vector<std::string>& arguments,
                                                    const std::map<std::string, std::string>& environment) {
    return ProcessRunner::run(executable, arguments, cleanupTimeoutSeconds, environment);
}

}  // namespace

std::vector<fs::path> defaultPrefixes() {
    return PlatformRoots::current().homebrewPrefixes;
}

fs::path brewExecutable(const HomebrewCask& cask) {
    return cask.prefix / "bin/brew";
}

std::map<std::string, HomebrewCask> installedCasks(const std::vector<fs::path>& prefixes) {
    std::map<std::string, HomebrewCask> casks;
    for (const auto& prefix : prefixes) {
        if (!isExecutableFile(prefix / "bin/brew")) continue;
        const fs::path caskroom = prefix / "Caskroom";
        for (const auto& token : PackageManagerToolScanner::directoryNames(caskroom)) {
            if (!isValidToken(token)) continue;
            const auto apps = appLinkTargets(caskroom / token);
            // A cask of no app or of several cannot be said to own one.
            if (apps.size() != 1) continue;
            // emplace leaves an existing key alone, which is what gives the earlier prefix and
            // token precedence.
            casks.emplace(apps.front(), HomebrewCask{token, prefix});
        }
    }
    return casks;
}

PackageManagerTool uninstallTool(const HomebrewCask& cask, const fs::path& bundleURL, const fs::path& home) {
    PackageManagerTool tool;
    tool.manager = PackageManager::homebrewCask;
    tool.name = cask.token;
    tool.locations = {fs::path(standardizedPath(bundleURL))};
    if (const auto brew = brewExecutable(cask); isExecutableFile(brew)) tool.executable = brew;
    const auto& prefix = PackageManagers::commandPrefix(PackageManager::homebrewCask);
    // Drops the first word of the command prefix, because the executable travels separately in the
    // tool. The prefix must therefore hold at least one word.
    tool.arguments.assign(prefix.begin() + 1, prefix.end());
    tool.arguments.push_back(cask.token);
    tool.environment = PackageManagerToolScanner::homebrewEnvironment(cask.prefix, home);
    return tool;
}

bool cleanup(const HomebrewCask& cask, const fs::path& home, const Runner& runner) {
    if (!isValidToken(cask.token)) return false;
    const auto brew = brewExecutable(cask);
    if (!isExecutableFile(brew)) return false;
    const std::vector<std::string> arguments{"cleanup", "--scrub", cask.token};
    const auto environment = PackageManagerToolScanner::homebrewEnvironment(cask.prefix, home);
    const auto output = (runner ? runner : Runner(runWithTimeout))(brew.string(), arguments, environment);
    // A run that never started, ran out of time or exited with a non-zero status gives false.
    return output && !output->timedOut && output->status == 0;
}

}  // namespace vantorel::HomebrewCaskCatalog
