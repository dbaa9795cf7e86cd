/*
 * Holds the rules for noticing a removed app and deciding what to do about it. Paths are brought
 * to one spelling by normalizedPath before they are compared, and files are recognized by inode,
 * so that a renamed or moved bundle is still known. For a vanished app, departedApps finds it,
 * departureKind tells where it went, and followDecision turns that answer and the elapsed times
 * into waiting, reporting or giving up. shouldOfferReview then weighs facts that its caller has
 * gathered. Functions that read the disk answer failures with a plain value or none instead of
 * throwing an error of their own.
 */
#include "Services/RemovedApps/RemovedAppWatchPolicy.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Platform/AppBundleReach.h"
#include "Platform/AppBundles.h"
#include "Platform/LinuxAppSources.h"
#include "Platform/PlatformRoots.h"
#include "Services/Apps/AppFolders.h"
#include "Platform/AsciiCase.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::RemovedAppWatchPolicy {
namespace fs = std::filesystem;

namespace {

// The pieces are views into the argument, which must outlive them. Empty components are skipped,
// so "/a//b/" gives "a" and "b".
std::vector<std::string_view> pieces(std::string_view path) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) result.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return result;
}

bool isOtherVolumeTrash(std::string_view piece) {
    constexpr std::string_view prefix = ".Trash-";
    // The size test is needed because all_of is true for an empty range: ".Trash-1000" matches, a
    // bare ".Trash-" does not.
    if (!piece.starts_with(prefix) || piece.size() == prefix.size()) return false;
    return std::all_of(piece.begin() + prefix.size(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The platform's path deletion: the last component goes, "/" stays "/",
// a relative single component becomes empty.
std::string deletingLastComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Uses lstat, so a dangling symbolic link exists too.
bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Counts the bytes that do not continue a UTF-8 sequence (those not of the form 10xxxxxx), which
// gives code points: a two-byte "é" counts once.
std::size_t characterCount(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool hasControlCharacter(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters without the cast.
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // U+0080..U+009F, the second block of control characters.
        if (byte == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

std::string_view trimmedOfBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string normalizedPath(std::string_view path) {
    std::string result(path);
    // The prefix ends in a slash, and one character less is erased to keep it:
    // "/System/Volumes/Data/Applications" becomes "/Applications". A sibling such as
    // "/System/Volumes/Database" stays whole.
    if (result.starts_with(firmlinkPrefix)) result.erase(0, firmlinkPrefix.size() - 1);
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

bool isInTrash(std::string_view path) {
    return isInTrash(path, PlatformRoots::current().homeTrash);
}

// The trash names count wherever they stand in the path, but only as whole components. The home
// trash has no such telling name and is matched by its location.
bool isInTrash(std::string_view path, const fs::path& homeTrash) {
    for (auto piece : pieces(path))
        if (piece == ".Trash" || piece == ".Trashes" || isOtherVolumeTrash(piece)) return true;
    if (homeTrash.empty()) return false;
    // The added slash keeps a neighbour such as "files-old" from matching; the "files" folder
    // itself is not in the trash either.
    const auto files = normalizedPath(standardizedPath(homeTrash / "files")) + "/";
    return normalizedPath(path).starts_with(files);
}

// The roots must be normalized already, since only the path is normalized here.
bool isRelevantChange(std::string_view path, const std::vector<std::string>& roots) {
    const auto normalized = normalizedPath(path);
    std::string_view rest;
    bool matched = false;
    for (const auto& root : roots) {
        if (normalized == root) return true;
        // "/" already ends in a slash; adding another would give "//", which no normalized path
        // below it starts with.
        const auto prefix = root == "/" ? root : root + "/";
        if (normalized.starts_with(prefix)) {
            rest = std::string_view(normalized).substr(prefix.size());
            matched = true;
            break;
        }
    }
    if (!matched) return false;
    const auto parts = pieces(rest);
    // A direct child of a root counts whatever its name, so this must precede the name checks: a
    // change at "/Applications/X.app" is relevant, one at "/Applications/X.app/Contents" is left
    // to them.
    if (parts.size() == 1) return true;
    // The limit counts components below the root: 32 pass, 33 do not.
    if (parts.size() > static_cast<std::size_t>(depthLimit)) return false;
    for (auto part : parts)
        if (part.starts_with('.') || AppBundleReach::isBundleFolderName(part)) return false;
    return true;
}

// Climbs one component at a time from the parent. For "/A/B/C.app" with only "/A" present it tries
// "/A/B", then answers "/A". A relative path runs out to an empty string, which becomes "/".
std::string nearestExistingAncestor(std::string_view path) {
    auto candidate = deletingLastComponent(std::string(path));
    while (candidate != "/" && !candidate.empty()) {
        if (exists(candidate)) break;
        candidate = deletingLastComponent(candidate);
    }
    return candidate.empty() ? "/" : candidate;
}

std::string resolvedPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result, which must be freed here. It fails for a
    // path that does not exist, and the input is then returned.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// A rename within one volume keeps the inode, which departureKind and trashedCopy rely on. For a
// symbolic link this is the link's own number.
std::optional<std::uint64_t> fileNumber(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_ino);
}

std::optional<std::int64_t> deviceNumber(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<std::int64_t>(status.st_dev);
}

// When a volume is unmounted, what is left at or above its mount point belongs to the parent
// volume, hence the differing device. If either number is unknown, the volume is not taken as
// gone.
bool rootVolumeIsGone(std::optional<std::int64_t> rootDevice, std::optional<std::int64_t> ancestorDevice) {
    return rootDevice && ancestorDevice && *rootDevice != *ancestorDevice;
}

std::vector<fs::path> installedAppRoots() {
    auto roots = AppFolders::roots(AppFolders::Places::live());
    // A folder that is already listed is not added again, so it is not walked twice; the order of
    // the first list is kept.
    for (auto& root : linuxAppRoots())
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(std::move(root));
    return roots;
}

std::vector<fs::path> linuxAppRoots() {
    const auto places = LinuxAppSources::Places::of(PlatformRoots::current());
    auto roots = LinuxAppSources::desktopEntryFolders(places);
    for (auto& folder : LinuxAppSources::flatpakAppFolders(places)) roots.push_back(std::move(folder));
    return roots;
}

// Only keys are compared, so an app replaced under the same key has not departed. Names that are
// equal apart from case keep the key order of the map.
std::vector<InstalledApp> departedApps(const std::map<std::string, InstalledApp>& previous,
                                       const std::map<std::string, InstalledApp>& current) {
    std::vector<InstalledApp> departed;
    for (const auto& [key, app] : previous)
        if (!current.contains(key)) departed.push_back(app);
    std::stable_sort(departed.begin(), departed.end(), [](const InstalledApp& a, const InstalledApp& b) {
        const auto left = icu::UnicodeString::fromUTF8(a.name);
        return left.caseCompare(icu::UnicodeString::fromUTF8(b.name), U_FOLD_CASE_DEFAULT) < 0;
    });
    return departed;
}

// The path alone proves nothing, since another file may sit there by now. Only when its inode
// equals the indexed one is the location judged; otherwise the bundle counts as deleted.
DepartureKind departureKind(const std::optional<std::string>& currentPath, std::optional<std::uint64_t> number) {
    if (!currentPath || !number) return DepartureKind::deleted;
    const auto found = fileNumber(*currentPath);
    if (!found || *found != *number) return DepartureKind::deleted;
    return isInTrash(*currentPath) ? DepartureKind::trashed : DepartureKind::movedElsewhere;
}

FollowDecision followDecision(DepartureKind kind, bool appIsBack, Seconds sinceDeparture,
                              std::optional<Seconds> sinceDeleted, Seconds sinceActivity, const FollowTiming& timing) {
    // Tested first, so an app that is back is never reported, wherever the old bundle went.
    if (appIsBack) return FollowDecision::stopFollowing;
    switch (kind) {
    case DepartureKind::trashed:
        return FollowDecision::report;
    case DepartureKind::movedElsewhere:
        // With the default window, a moved bundle is still followed at 59 s and dropped without a
        // report at 60 s, unless it reaches a Trash before.
        return sinceDeparture < timing.movedFollowWindow ? FollowDecision::keepFollowing
                                                         : FollowDecision::stopFollowing;
    case DepartureKind::deleted:
        break;
    }
    // A deleted bundle may be about to be replaced, so it waits for quiet. With the defaults,
    // activity 0.5 s ago and 10 s since the deletion keep it followed; at 30 s it is reported even
    // if the folders are still busy. An unknown deletion time does not end the wait.
    const bool stillBusy = sinceActivity < timing.quietPeriod;
    const bool mayWait = !sinceDeleted || *sinceDeleted < timing.maxDeletedWait;
    return stillBusy && mayWait ? FollowDecision::keepFollowing : FollowDecision::report;
}

std::optional<Seconds> incompleteRecheckDelay(int attempts) {
    // The range check also keeps the shift below valid. Attempt 5 gives 1 << 5 = 32 s; attempt 6
    // would give 64 and is capped at 60.
    if (attempts < 1 || attempts > 9) return std::nullopt;
    return Seconds(std::min(1 << attempts, 60));
}

bool shouldOfferReview(const InstalledApp& app, bool bundleStillExists, const std::set<std::string>& installedBundleIDs,
                       bool otherCopyExists, bool removedByKestro) {
    if (removedByKestro || bundleStillExists || otherCopyExists) return false;
    if (app.id().starts_with("/System/")) return false;
    // Without an identifier, the app cannot be compared with the installed ones, so no review is
    // offered.
    if (!app.bundleID) return false;
    // Both ownBundleID and the entries of installedBundleIDs are expected in lower case, so the
    // app's identifier is lowered to match.
    const auto identifier = lowercased(*app.bundleID);
    if (identifier.empty() || identifier == ownBundleID) return false;
    return !installedBundleIDs.contains(identifier);
}

bool otherCopyExists(const InstalledApp& app) {
    // Checked before the registry is asked, so that it is never queried for an empty identifier.
    if (!app.bundleID || app.bundleID->empty()) return false;
    return otherCopyExists(app, AppRegistry::applicationURLs(*app.bundleID));
}

bool otherCopyExists(const InstalledApp& app, const std::vector<fs::path>& candidates) {
    if (!app.bundleID || app.bundleID->empty()) return false;
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const fs::path& candidate) { return countsAsOtherCopy(candidate, app); });
}

bool countsAsOtherCopy(const fs::path& candidate, const InstalledApp& app) {
    const auto path = normalizedPath(standardizedPath(candidate));
    // The registry may still list the bundle under its old path; that is the app itself, not a
    // copy.
    if (path == normalizedPath(app.id())) return false;
    if (isInTrash(path)) return false;
    if (!exists(path)) return false;
    struct statvfs volume {};
    // If the volume cannot be queried, the candidate counts as a copy, which withholds the review
    // rather than offering it wrongly.
    if (::statvfs(path.c_str(), &volume) != 0) return true;
    return (volume.f_flag & ST_RDONLY) == 0;
}

// Matches by inode, so a bundle that was renamed on its way into the trash is still found. A
// missing or unreadable folder sets the error code instead of throwing, and the answer is none.
std::optional<fs::path> trashedCopy(std::optional<std::uint64_t> number, const fs::path& trash) {
    if (!number) return std::nullopt;
    std::error_code error;
    fs::directory_iterator it(trash, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const auto& entry = it->path();
        if (!AppBundleReach::hasAppExtension(entry.filename().string())) continue;
        // The number is known to be set here, so an entry whose lstat fails, giving none, can
        // never match.
        if (fileNumber(entry.string()) == number) return entry;
    }
    return std::nullopt;
}

bool isValidRecord(const std::string& path, const std::string& bundleID, const std::string& name,
                   const std::vector<std::string>& roots, const fs::path& home) {
    const auto normalized = normalizedPath(path);
    if (!normalized.ends_with(".app")) return false;
    // Such components could start below a root and still lead outside it, as in
    // "/Applications/../tmp/X.app". One at the very end has already failed the ".app" test.
    if (normalized.find("/../") != std::string::npos || normalized.find("/./") != std::string::npos) return false;
    if (!AppFolders::folderDepth(normalized, roots, home)) return false;
    constexpr std::string_view allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";
    if (bundleID.empty() || bundleID.size() > 255) return false;
    if (bundleID.find_first_not_of(allowed) != std::string::npos) return false;
    // At least one dot is required: "com.example.tool" passes, "tool" does not.
    if (bundleID.find('.') == std::string::npos) return false;
    // The length is taken without outer blanks, so a name of blanks alone has length 0 and fails.
    // The control character test below reads the untrimmed name, so a trailing tab still rejects
    // it.
    const auto trimmed = trimmedOfBlanks(name);
    const auto length = characterCount(trimmed);
    if (length < 1 || length > 128) return false;
    return !hasControlCharacter(name);
}

ReviewWindowExit reviewWindowExit(bool quitsWhenDone, bool showsMenuBarIcon, bool cleanInProgress) {
    // Hiding needs both a session that is meant to go on and a menu bar icon; in the other cases
    // the application quits, after a running clean has ended.
    if (!quitsWhenDone && showsMenuBarIcon) return ReviewWindowExit::hide;
    return cleanInProgress ? ReviewWindowExit::quitOnceCleanEnds : ReviewWindowExit::quitNow;
}

// A new file is believed only when two readings in a row agree. Launched as 10: readings 10 then
// none give changing, none then none gone, none then 12 changing, and 12 then 12 replaced. If the
// launch number is unknown, nothing can be compared and the answer is unchanged.
AgentHome agentHome(std::optional<std::uint64_t> launched, std::optional<std::uint64_t> previous,
                    std::optional<std::uint64_t> current) {
    if (!launched || current == launched) return AgentHome::unchanged;
    if (!previous) return current ? AgentHome::changing : AgentHome::gone;
    if (current && current == previous) return AgentHome::replaced;
    return AgentHome::changing;
}

bool agentIsStale(const std::string& ownPath, const std::string& ownerPath, bool ownerExists) {
    // An announced path where nothing exists never makes the agent stale, so it does not yield to
    // a copy that is not there.
    return ownerExists && normalizedPath(ownPath) != normalizedPath(ownerPath);
}

}  // namespace vantorel::RemovedAppWatchPolicy
