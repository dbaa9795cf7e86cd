/*
 * Decides whether a version folder inside a Chromium browser's framework is left over and may go.
 * The deletion rule at the end first checks the shape of the path, then takes the version and the
 * app from it. It compares that version with the target of the "Current" link and with the
 * versions found in the paths of running processes. The tests compare text, so paths are
 * standardized before they meet.
 */
#include <algorithm>

#include "Platform/PlatformRoots.h"
#include "Platform/RunningApps.h"
#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "Services/Safety/JunkLocations.h"
#include "Services/Safety/PolicyContext.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DeletionSafetyPolicy {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view frameworkEnding = " Framework.framework";

// Counts down from the end, so the deepest match wins and an empty list gives none.
std::optional<size_t> lastIndexOf(const std::vector<std::string>& parts, std::string_view name) {
    for (size_t i = parts.size(); i-- > 0;)
        if (parts[i] == name) return i;
    return std::nullopt;
}

std::optional<std::string> standardizedOrNone(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    return standardizedPath(*path);
}

}  // namespace

// The size test demands a browser name before the ending; the bare ending is refused.
bool isChromiumFrameworkName(std::string_view name) {
    return name.size() > frameworkEnding.size() && name.ends_with(frameworkEnding);
}

// The slash added to the applications folder keeps "/ApplicationsOld" out. The parts have fixed
// places, as in "A.app/Contents/Frameworks/A Framework.framework/Versions/1.2": six at least, so
// the "Versions" folder itself fails, while anything deeper inside "1.2" passes.
bool isWhitelistedStaleBrowserFrameworkPath(const std::string& path) {
    const std::string applications = standardizedPath(PlatformRoots::current().applications) + "/";
    if (!path.starts_with(applications)) return false;
    const auto parts = pathParts(std::string_view(path).substr(applications.size()));
    if (parts.size() < 6) return false;
    const auto& browsers = CacheDiscoveryPaths::chromiumBrowserAppNames();
    return std::find(browsers.begin(), browsers.end(), parts[0]) != browsers.end() && parts[1] == "Contents" &&
           parts[2] == "Frameworks" && isChromiumFrameworkName(parts[3]) && parts[4] == "Versions" &&
           parts[5] != "Current";
}

std::optional<std::string> frameworkVersion(const std::string& path) {
    const auto parts = pathParts(path);
    const auto versions = lastIndexOf(parts, "Versions");
    if (!versions || *versions + 1 >= parts.size() || parts[*versions + 1] == "Current") return std::nullopt;
    return parts[*versions + 1];
}

// Stops at the first ".app", so a helper app nested in the framework still leads to the browser
// that holds it.
std::optional<std::string> browserAppPath(const std::string& path) {
    std::string rebuilt;
    for (const auto& part : pathParts(path)) {
        rebuilt += "/" + part;
        if (part.ends_with(".app")) return rebuilt;
    }
    return std::nullopt;
}

std::vector<RunningProcessPaths> runningProcessPaths() {
    std::vector<RunningProcessPaths> result;
    for (const auto& process : RunningApps::shared()->processes())
        result.push_back({standardizedOrNone(process.bundlePath), standardizedOrNone(process.executablePath)});
    return result;
}

LoadedFrameworkVersions loadedFrameworkVersions(const std::string& appPath,
                                                const std::vector<RunningProcessPaths>& processes) {
    LoadedFrameworkVersions loaded;
    for (const auto& process : processes) {
        for (const auto* path : {&process.bundlePath, &process.executablePath}) {
            // Bundle and executable are tested separately, as either may be unknown. A process
            // inside the app marks it as running even when its path names no version; one started
            // from ".../Versions/1.2/..." adds "1.2" as well.
            if (!*path || !PathContainment::isSameOrInside(**path, appPath)) continue;
            loaded.appIsRunning = true;
            if (auto version = frameworkVersion(**path)) loaded.versions.insert(std::move(*version));
        }
    }
    return loaded;
}

// Cuts the path after "Versions" and reads the "Current" link there, one level deep. A relative
// target such as "1.2" is joined to that folder, an absolute one replaces it, and the last
// component is the version. A link that is missing or unreadable gives none.
std::optional<std::string> currentFrameworkVersion(const std::string& path) {
    auto parts = pathParts(path);
    const auto versions = lastIndexOf(parts, "Versions");
    if (!versions) return std::nullopt;
    parts.resize(*versions + 1);
    std::string folder;
    for (const auto& part : parts) folder += "/" + part;
    std::error_code error;
    const auto destination = fs::read_symlink(folder + "/Current", error);
    if (error) return std::nullopt;
    const auto name = lastComponent(standardizedPath(fs::path(folder) / destination));
    if (name.empty() || name == "Current") return std::nullopt;
    return name;
}

// An unknown current version does not by itself prevent an offer; the loaded versions still
// decide.
bool shouldOfferStaleFrameworkVersion(const std::string& version, const std::optional<std::string>& currentVersion,
                                      const std::set<std::string>& loadedVersions, bool appIsRunning) {
    if (version == "Current") return false;
    if (currentVersion && *currentVersion == version) return false;
    if (loadedVersions.contains(version)) return false;
    // A running browser whose loaded version cannot be seen may use any of them.
    if (appIsRunning && loadedVersions.empty()) return false;
    return true;
}

// False means only that this rule has no objection, which is also the answer for paths of another
// shape.
bool staleBrowserFrameworkRefusesDeletion(const fs::path& url) {
    const std::string path = standardizedPath(url);
    if (!isWhitelistedStaleBrowserFrameworkPath(path)) return false;
    const auto version = frameworkVersion(path);
    const auto app = browserAppPath(path);
    // The path test looks at a fixed place, `frameworkVersion` at the last "Versions". A path
    // ending in a deeper folder of that name arrives here without a version and is refused.
    if (!version || !app) return true;
    const auto loaded = loadedFrameworkVersions(*app, runningProcessPaths());
    return !shouldOfferStaleFrameworkVersion(*version, currentFrameworkVersion(path), loaded.versions,
                                             loaded.appIsRunning);
}

}  // namespace vantorel::DeletionSafetyPolicy
