#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Models/InstalledApps.h"

// One set of decisions for noticing removed apps, used by the folder
// watcher, the agent and the application alike so they never disagree:
// which events are worth a rebuild, what vanished from the index, where a
// vanished bundle ended up and whether to keep tracking it, whether its
// leftovers merit a review, whether a record from the agent makes sense,
// and how the agent tells its own executable from another copy.
//
// Paths are plain strings. Only the functions that say so read the disk;
// the rest compute from their arguments. No state, so any thread will do.
namespace vantorel::RemovedAppWatchPolicy {

using Seconds = std::chrono::duration<double>;

struct FollowTiming {
    Seconds quietPeriod{2.0};         // a deleted bundle waits for this much quiet in the folders
    Seconds maxDeletedWait{30.0};     // ...but no longer than this after it was first seen gone
    Seconds movedFollowWindow{60.0};  // how long a moved bundle may still reach a Trash
    Seconds pollInterval{0.25};       // between two looks at a followed bundle

    bool operator==(const FollowTiming&) const = default;
};

enum class DepartureKind { trashed, movedElsewhere, deleted };
enum class FollowDecision { keepFollowing, report, stopFollowing };
enum class ReviewWindowExit { hide, quitNow, quitOnceCleanEnds };
// How the agent's executable compares with the file it was launched from.
enum class AgentHome { unchanged, changing, replaced, gone };

inline constexpr std::string_view firmlinkPrefix = "/System/Volumes/Data/";
inline constexpr std::string_view ownBundleID = "local.vantorel.app";
inline constexpr int depthLimit = 32;

// --- Paths --------------------------------------------------------------

// Drops the "/System/Volumes/Data" firmlink prefix and trailing slashes.
std::string normalizedPath(std::string_view path);

// True when some component is ".Trash" or ".Trashes", or a freedesktop
// trash of another volume (".Trash-<uid>"), or the path lies in the files
// of the home trash (PlatformRoots' home trash unless one is given).
bool isInTrash(std::string_view path);
bool isInTrash(std::string_view path, const std::filesystem::path& homeTrash);

// Whether a change at `path` may add or remove an app below one of the
// (normalized) roots: changes inside bundles, hidden folders or more than
// `depthLimit` levels down do not.
bool isRelevantChange(std::string_view path, const std::vector<std::string>& roots);

// The nearest ancestor of `path` that exists ("/" at the latest); never the
// path itself. Reads the file system.
std::string nearestExistingAncestor(std::string_view path);
// realpath, or the path unchanged.
std::string resolvedPath(const std::string& path);
// The inode from lstat; none when lstat fails.
std::optional<std::uint64_t> fileNumber(const std::string& path);
// The device from stat (links followed); none when stat fails.
std::optional<std::int64_t> deviceNumber(const std::string& path);
// A vanished root's volume is gone when its nearest existing ancestor lies
// on another device than the root did.
bool rootVolumeIsGone(std::optional<std::int64_t> rootDevice, std::optional<std::int64_t> ancestorDevice);
// The application folders of the current user.
std::vector<std::filesystem::path> installedAppRoots();
// The folders of Linux applications among them: the desktop-entry folders
// and the Flatpak installations' "app" folders.
std::vector<std::filesystem::path> linuxAppRoots();

// --- Index and follow ---------------------------------------------------

// The apps of `previous` whose key `current` lacks, by name without regard
// to case (stable).
std::vector<InstalledApp> departedApps(const std::map<std::string, InstalledApp>& previous,
                                       const std::map<std::string, InstalledApp>& current);
// Where the followed bundle is now, from the path its descriptor reports and
// its indexed file number. Reads the file system.
DepartureKind departureKind(const std::optional<std::string>& currentPath, std::optional<std::uint64_t> fileNumber);
FollowDecision followDecision(DepartureKind kind, bool appIsBack, Seconds sinceDeparture,
                              std::optional<Seconds> sinceDeleted, Seconds sinceActivity, const FollowTiming& timing);
// 2, 4, 8, 16, 32, then 60 s for attempts 1 to 9; none otherwise.
std::optional<Seconds> incompleteRecheckDelay(int attempts);

// --- Reviews ------------------------------------------------------------

bool shouldOfferReview(const InstalledApp& app, bool bundleStillExists, const std::set<std::string>& installedBundleIDs,
                       bool otherCopyExists, bool removedByKestro);
// Whether the application registry knows another usable copy of the app.
bool otherCopyExists(const InstalledApp& app);
// The same against a given list of candidate bundles.
bool otherCopyExists(const InstalledApp& app, const std::vector<std::filesystem::path>& candidates);
// A candidate counts unless it is the app itself, lies in a Trash, is
// missing, or lies on a read-only volume (a mounted disk image).
bool countsAsOtherCopy(const std::filesystem::path& candidate, const InstalledApp& app);
// The first ".app" directly in `trash` with that file number.
std::optional<std::filesystem::path> trashedCopy(std::optional<std::uint64_t> fileNumber,
                                                 const std::filesystem::path& trash);
// Whether a handed-off record may become a review: an ".app" path the bundle
// walk of `roots` reaches, a plausible identifier and a printable name.
bool isValidRecord(const std::string& path, const std::string& bundleID, const std::string& name,
                   const std::vector<std::string>& roots, const std::filesystem::path& home);
ReviewWindowExit reviewWindowExit(bool quitsWhenDone, bool showsMenuBarIcon, bool cleanInProgress);

// --- The agent's own executable -----------------------------------------

AgentHome agentHome(std::optional<std::uint64_t> launched, std::optional<std::uint64_t> previous,
                    std::optional<std::uint64_t> current);
// Another existing agent copy was announced as the rightful one.
bool agentIsStale(const std::string& ownPath, const std::string& ownerPath, bool ownerExists);

}  // namespace vantorel::RemovedAppWatchPolicy
