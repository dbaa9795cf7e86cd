/*
 * Builds one set of standardized path strings from the machine's roots, then answers three
 * separate questions about a path from that set: whether it is protected, whether it is allowed,
 * and whether it must never be deleted. The predicates compare text, so callers pass paths
 * standardized the same way as the set. One path can satisfy more than one predicate, and nothing
 * here ranks the answers: that is left to the caller.
 */
#include "Platform/ProgramLocations.h"
#include "Services/Safety/CacheDiscoveryPaths.h"
#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "Services/Safety/PolicyContext.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::DeletionSafetyPolicy {
namespace {

namespace fs = std::filesystem;
namespace PL = ProgramLocations;
using PathContainment::isInside;
using PathContainment::isSameOrInside;

std::vector<std::string> standardizedLinuxPaths(PL::Kind kind, const PlatformRoots& roots) {
    std::vector<std::string> paths;
    for (const auto& path : PL::linuxPaths(kind, roots)) paths.push_back(standardizedPath(path));
    return paths;
}

bool isSameOrInsideAnyLinuxPlace(const std::string& path, const std::vector<std::string>& roots) {
    for (const auto& root : roots)
        if (isSameOrInside(path, root)) return true;
    return false;
}

// The parts of `path` below `root`, or none when it does not lie inside it.
std::optional<std::vector<std::string>> linuxPartsInside(const std::string& path, const std::string& root) {
    // An absent place is kept as an empty string and must match nothing, so it is ruled out before
    // the containment test. The root itself gives none as well, because only paths strictly inside
    // count.
    if (root.empty() || !isInside(path, root)) return std::nullopt;
    return pathParts(std::string_view(path).substr(root.size()));
}

// An app folder's cache under the Chromium and Electron rules, for a
// config home (`~/.config`, or a Flatpak app's `config`).
bool isConfigHomeAppCachePath(const std::string& path, const std::string& configHome) {
    auto parts = linuxPartsInside(path, configHome);
    // With one part the path is the app's own folder, which is not a cache. For
    // `<configHome>/Foo/Cache`, `Foo` becomes the app root and only `Cache` is left for the rule
    // to judge.
    if (!parts || parts->size() < 2) return false;
    const fs::path appRoot = fs::path(configHome) / parts->front();
    parts->erase(parts->begin());
    return CacheDiscoveryPaths::isApplicationSupportCachePath(*parts, appRoot, true);
}

}  // namespace

LinuxPolicyPlaces linuxPolicyPlaces(const PlatformRoots& roots) {
    LinuxPolicyPlaces places;
    // A base that is absent becomes an empty string, which the predicates have to treat as "no
    // such place" and not as a prefix of everything.
    const auto standardized = [](const std::optional<fs::path>& path) {
        return path ? standardizedPath(*path) : std::string();
    };
    places.cacheHome = standardized(PL::guardedBase(PL::Base::cacheHome, roots));
    places.configHome = standardized(PL::guardedBase(PL::Base::configHome, roots));
    places.downloadFolder = standardized(PL::guardedDownloadFolder(roots));
    places.flatpakApps = standardizedPath(PL::flatpakAppsFolder(roots));
    // Only a claim strictly inside the cache home is taken, so without a cache home the root stays
    // empty and its rule is skipped. If several claims match, the last one wins.
    for (const auto& place : PL::linuxPlaces(PL::Kind::developerClaim, roots))
        if (place.program == "jetbrains" && !places.cacheHome.empty() &&
            isInside(standardizedPath(place.path), places.cacheHome))
            places.jetBrainsCacheRoot = standardizedPath(place.path);
    places.protectedPrefixes = standardizedLinuxPaths(PL::Kind::protectedPlace, roots);
    places.allowedPrefixes = standardizedLinuxPaths(PL::Kind::cacheHomeEntry, roots);
    for (auto& path : standardizedLinuxPaths(PL::Kind::allowedPrefix, roots))
        places.allowedPrefixes.push_back(std::move(path));
    places.neverDeletePrefixes = standardizedLinuxPaths(PL::Kind::neverDelete, roots);
    const auto home = standardizedPath(roots.home);
    // Media folders keep everything inside them; the others only themselves,
    // as on the Mac, so the unfinished downloads of the download folder may go.
    const auto& user = roots.userFolders;
    for (const auto& folder : PL::guardedUserFolders(roots)) {
        const bool isMedia = folder == user.music || folder == user.pictures || folder == user.videos;
        (isMedia ? places.neverDeletePrefixes : places.neverDeleteExact).push_back(standardizedPath(folder));
    }
    // Added by its fixed name whatever the configured folders say, so `~/Videos` is kept even when
    // the user's video folder is elsewhere.
    places.neverDeletePrefixes.push_back(home + "/Videos");
    // These go in as exact paths because allowed caches lie below them. As prefixes they would
    // make every app cache in the config home count as never to be deleted.
    for (const auto base : {PL::Base::dataHome, PL::Base::stateHome, PL::Base::configHome})
        if (const auto folder = PL::guardedBase(base, roots))
            places.neverDeleteExact.push_back(standardizedPath(*folder));
    places.neverDeleteExact.push_back(home + "/.local");
    places.neverDeleteExact.push_back(places.flatpakApps);
    return places;
}

bool isProtectedLinuxPlace(const std::string& path, const LinuxPolicyPlaces& places) {
    if (!places.cacheHome.empty()) {
        if (path == places.cacheHome) return true;
        // The first folder below the cache home decides for everything under it, however deep the
        // path goes.
        if (const auto parts = linuxPartsInside(path, places.cacheHome);
            parts && !parts->empty() && isProtectedSystemCacheFolderName(parts->front()))
            return true;
    }
    if (!places.jetBrainsCacheRoot.empty() && isSameOrInside(path, places.jetBrainsCacheRoot)) {
        // The root and each product's folder stay, and so does the local
        // history, the user's own record of their edits.
        const auto parts = pathParts(std::string_view(path).substr(places.jetBrainsCacheRoot.size()));
        // The substring is valid because the path was just found to be the root or inside it.
        // `<root>/IdeaIC` has one part and stays, `<root>/IdeaIC/caches` has two and passes, and
        // `<root>/IdeaIC/LocalHistory/x` stays.
        if (parts.size() < 2 || parts[1] == "LocalHistory") return true;
    }
    if (isSameOrInsideAnyLinuxPlace(path, places.protectedPrefixes)) return true;
    if (const auto parts = linuxPartsInside(path, places.flatpakApps);
        parts && !parts->empty() && isProtectedContainerBundleID(parts->front()))
        return true;
    return false;
}

bool isAllowedLinuxPlace(const std::string& path, const LinuxPolicyPlaces& places) {
    if (isSameOrInsideAnyLinuxPlace(path, places.allowedPrefixes)) return true;
    // Judged by the entry directly below the cache home, so a match allows the entry and all it
    // holds.
    if (const auto parts = linuxPartsInside(path, places.cacheHome);
        parts && !parts->empty() && PL::isElectronUpdaterEntry(fs::path(places.cacheHome) / parts->front()))
        return true;
    if (!places.configHome.empty() && isConfigHomeAppCachePath(path, places.configHome)) return true;
    // A Flatpak app's cache home is its own and may go whole; its config
    // home follows the config home's rules.
    if (const auto parts = linuxPartsInside(path, places.flatpakApps); parts && parts->size() >= 2) {
        // The second part chooses the rule: `<app>/cache` and all below it is allowed,
        // `<app>/config/Foo/Cache` is judged like a config home of its own, and `<app>/data`
        // matches neither.
        const std::string appRoot = places.flatpakApps + "/" + (*parts)[0];
        if ((*parts)[1] == "cache") return true;
        if ((*parts)[1] == "config" && isConfigHomeAppCachePath(path, appRoot + "/config")) return true;
    }
    return isUnfinishedDownloadPathIn(path, places.downloadFolder);
}

bool isNeverDeleteLinuxPlace(const std::string& path, const LinuxPolicyPlaces& places) {
    if (isSameOrInsideAnyLinuxPlace(path, places.neverDeletePrefixes)) return true;
    // Whole-path equality: `~/.local` is caught here, while a path below it is not caught by that
    // entry.
    return std::find(places.neverDeleteExact.begin(), places.neverDeleteExact.end(), path) !=
           places.neverDeleteExact.end();
}

}  // namespace vantorel::DeletionSafetyPolicy
