#include <algorithm>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/AsciiCase.h"
#include "Platform/PlatformRoots.h"
#include "Platform/RunningApps.h"
#include "Services/DevPolicies/EditorWorkspaceStoragePolicy.h"
#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Services/DevPolicies/PlaywrightBuildScanPolicy.h"
#include "Services/DevPolicies/ProjectArtifactCatalog.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "Services/Safety/FileChecks.h"
#include "Services/Safety/LocationMemo.h"
#include "Services/Safety/PolicyContext.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/PathContainment.h"
#include "Utilities/ProcessEnvironment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DeletionSafetyPolicy {
namespace {

namespace fs = std::filesystem;
using PathContainment::isSameOrInside;

// Scans ask for every candidate; the location answer is worth keeping, but
// not without bound. It is only the location part of the answer: that
// depends on the path alone (and, for the folder-name rules, on links that
// rarely change), unlike the refusal rules, which read the live state of
// the machine on every call.
LocationMemo& memo() {
    static LocationMemo instance(20'000);
    return instance;
}

bool projectArtifactRefusesDeletion(const std::string& path) {
    const auto& catalog = ProjectArtifactCatalog::rulesByFolderName();
    const auto found = catalog.find(lastComponent(path));
    if (found == catalog.end()) return false;
    for (const auto& rule : found->second)
        for (const auto& name : rule.refuseWhenPresent)
            if (FileChecks::exists(path + "/" + name)) return true;
    return false;
}

bool spotifyOfflineMusicRefusesDeletion(const std::string& path, const std::string& home) {
    return isSameOrInside(path, spotifyCachePath(home)) && spotifyOfflineIndexShowsDownloads(home);
}

bool oldToolLeftoverRefusesDeletion(const std::string& path, const std::string& home, Date now) {
    if (!OldToolVersionScanPolicy::kind(path, home)) return false;
    return OldToolVersionScanPolicy::refusesDeletion(path, home, now, std::nullopt, processEnvironment());
}

// An editor's workspace data goes only while its project is still gone: a
// project brought back since the scan keeps it.
bool editorWorkspaceRefusesDeletion(const std::string& path, const std::string& home) {
    if (!EditorWorkspaceStoragePolicy::isEntryPath(path, home)) return false;
    return EditorWorkspaceStoragePolicy::refusesDeletion(path, home, currentScanAccess(),
                                                         ProtectedLocations::privacyRules(home));
}

// The engine has no event loop of its own; the thread that started the
// process is the one the application's event loop runs on.
bool isMainThread() {
    // Asked for every folder a scan offers; the answer never changes for a
    // thread, and two system calls per folder add up.
    thread_local const bool answer = ::gettid() == ::getpid();
    return answer;
}

bool playwrightRefusesDeletion(const fs::path& url, const std::string& path, const std::string& home, Date now) {
    if (!PlaywrightBuildScanPolicy::containingRoot(path, home)) return false;
    return PlaywrightBuildScanPolicy::refusesDeletion(url, home, now, std::nullopt, isMainThread(),
                                                      ProtectedLocations::privacyRules(home));
}

bool mailRunningRefusesDeletion(const std::string& path, const std::string& home) {
    return isSameOrInside(path, mailDownloadsPath(home)) && isAppRunning("com.apple.mail");
}

// Only an entry of the install-data folder on the system volume can be
// refused by that rule; every other candidate, nearly all of them, is
// answered by one comparison instead of the paths the rule builds.
bool installDataRefuses(const std::string& path, Date now) {
    if (!path.starts_with(PlatformRoots::current().systemVolumeData.native())) return false;
    return installDataRefusesDeletion(path, now);
}

// `path` is `url` standardized. The rules that take a path standardize it
// themselves and are handed `url`, which gives them `path` again without
// making a new path object for every candidate.
bool anyRefusal(const fs::path& url, const std::string& path, const std::string& home, Date now) {
    return projectArtifactRefusesDeletion(path) || staleBrowserFrameworkRefusesDeletion(url) ||
           spotifyOfflineMusicRefusesDeletion(path, home) || oldCLIVersionRefusesDeletion(url) ||
           oldToolLeftoverRefusesDeletion(path, home, now) || playwrightRefusesDeletion(url, path, home, now) ||
           editorWorkspaceRefusesDeletion(path, home) || mailRunningRefusesDeletion(path, home) ||
           gradleLeftoverRefusesDeletion(url, home, now) || installDataRefuses(path, now);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view lowercasedStart) {
    return text.size() >= lowercasedStart.size() &&
           equalIgnoringCase(text.substr(0, lowercasedStart.size()), lowercasedStart);
}

bool liesInRefusalPlace(const std::string& path, const PolicyContext& context) {
    return std::ranges::any_of(context.refusalPlaces,
                               [&](const std::string& place) { return startsWithIgnoringCase(path, place); });
}

// Scans ask for every candidate, nearly all of them far from every place a
// rule below can refuse: asking each rule cost more than the rest of the
// answer, as each rule builds its own places from the home again. Only the
// catalog rule, one lookup by name, is asked for every path.
bool refusal(const fs::path& url, const std::string& path, const PolicyContext& context) {
    if (!liesInRefusalPlace(path, context)) return projectArtifactRefusesDeletion(path);
    return anyRefusal(url, path, context.home, Clock::shared()->now());
}

bool isOfferedByLocation(const std::string& path, uint64_t generation) {
    if (const auto known = memo().find(path, generation)) return *known;
    const bool answer = !requiresAdminPrivileges(path) && evaluate(path) == DeletionSafetyDecision::allowed;
    memo().store(path, answer, generation);
    return answer;
}

}  // namespace

bool isOfferedForCleanup(const fs::path& url) {
    return isOfferedStandardizedForCleanup(url, standardizedPath(url));
}

bool isOfferedStandardizedForCleanup(const fs::path& url, const std::string& standardized) {
    const auto context = policyContext();
    if (refusal(url, standardized, *context)) return false;
    return isOfferedByLocation(standardized, context->generation);
}

bool refusedByLiveState(const fs::path& url) {
    const auto context = policyContext();
    return refusal(url, standardizedPath(url), *context);
}

bool refusedByLiveStateAskingEveryRule(const fs::path& url) {
    const auto context = policyContext();
    return anyRefusal(url, standardizedPath(url), context->home, Clock::shared()->now());
}

// Made from the rules' own tables, so a place added to a rule is a place here.
std::vector<std::string> refusalPlaces(const PlatformRoots& roots, const std::string& home) {
    const auto underHome = [&](std::string_view relative) { return home + "/" + std::string(relative); };
    std::vector<std::string> places{
        standardizedPath(roots.applications) + "/",
        spotifyCachePath(home),
        mailDownloadsPath(home),
        underHome(".gradle/"),
        roots.systemVolumeData.native(),
    };
    for (const auto& store : cliVersionStores()) places.push_back(underHome(store.versions) + "/");
    for (const auto relative : OldToolVersionScanPolicy::cursorVersionsRoots) places.push_back(underHome(relative));
    for (const auto relative :
         {OldToolVersionScanPolicy::cursorAgentCLIFolder, OldToolVersionScanPolicy::claudeDownloadsFolder,
          OldToolVersionScanPolicy::androidSDKRoot, OldToolVersionScanPolicy::figmaProfilesFolder})
        places.push_back(underHome(relative));
    for (const char* root : PlaywrightBuildScanPolicy::roots) places.push_back(underHome(root));
    for (auto& root : EditorWorkspaceStoragePolicy::roots(home)) places.push_back(std::move(root) + "/");
    for (auto& place : places) place = lowercased(place);
    return places;
}

bool isAppRunning(const std::string& bundleID) {
    return RunningApps::shared()->isAppRunning(bundleID);
}

std::string spotifyCachePath(const std::string& home) {
    return home + "/Library/Caches/com.spotify.client";
}

std::string spotifyOfflineStoragePath(const std::string& home) {
    return home + "/Library/Application Support/Spotify/PersistentCache/Storage";
}

std::string mailDownloadsPath(const std::string& home) {
    return home + "/Library/Containers/com.apple.mail/Data/Library/Mail Downloads";
}

bool spotifyOfflineIndexShowsDownloads(const std::string& home) {
    struct stat status {};
    const std::string index = spotifyOfflineStoragePath(home) + "/offline.bnk";
    return ::stat(index.c_str(), &status) == 0 && status.st_size > 1024;
}

bool spotifyHasOfflineTrackFiles(const std::string& home) {
    std::error_code error;
    fs::recursive_directory_iterator it(spotifyOfflineStoragePath(home), error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        if (name.starts_with(".")) {
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        if (it->path().extension() == ".file") return true;
    }
    return false;
}

bool installDataRefusesDeletion(const fs::path& url, Date now) {
    const auto root = MacOSInstallLeftovers::root();
    if (!MacOSInstallLeftovers::isEntryPath(standardizedPath(url), root)) return false;
    return !MacOSInstallLeftovers::isLeftover(root, MacOSInstallLeftovers::systemVersionFile(),
                                              MacOSInstallLeftovers::installHistoryFile(), now);
}

std::optional<CacheItem> filterCacheItem(const CacheItem& item) {
    std::vector<CacheLocation> kept;
    for (const auto& location : item.locations())
        if (isOfferedForCleanup(location.path)) kept.push_back(location);
    if (kept.empty()) return std::nullopt;
    if (kept.size() == item.locations().size()) return item;
    return item.withLocations(std::move(kept));
}

std::vector<CacheItem> filterCacheItems(const std::vector<CacheItem>& items) {
    std::vector<CacheItem> result;
    for (const auto& item : items)
        if (auto kept = filterCacheItem(item)) result.push_back(std::move(*kept));
    return result;
}

}  // namespace vantorel::DeletionSafetyPolicy
