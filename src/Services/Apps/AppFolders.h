#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppBundleReach.h"
#include "Platform/Clock.h"

// The roots of the installed-app search: the system's and the user's
// application folders, one at the top of each local writable drive, and
// the user's own additions, stored in "app-folders.json" where the watch
// agent reads them too. Beside them: why a picked folder is refused, the
// skip rule that keeps walks under drive and added roots out of build
// output, source checkouts and folders that look like disks, and three
// small questions about volumes.
//
// No state is held, but each function reads the disk and may block: call
// them from a worker, once per scan or change rather than once per app.
namespace vantorel::AppFolders {

// The places the rules read: the home folder, the folder whose sub-folders
// are the mounted drives, and the handoff root that holds "app-folders.json".
// Passed explicitly so a caller (a test, the agent) decides what it sees.
struct Places {
    std::filesystem::path home;
    std::filesystem::path volumes;
    std::filesystem::path handoffRoot;

    // The current user's: PlatformRoots' home and drives, the application's
    // handoff root.
    static Places live();
    // The same for another home folder.
    static Places live(const std::filesystem::path& home);
    bool operator==(const Places&) const = default;
};

// One user-added folder.
struct PickedFolder {
    std::string path;  // standardized, as added
    Date dateAdded;

    bool operator==(const PickedFolder&) const = default;
};

// Why a picked folder cannot be an application root.
enum class Refusal {
    notAFolder,
    outsideHomeAndDrives,
    tooBroad,
    insideLibraryOrBundle,
    throughLink,
    notOnWritableLocalDisk,
    holdsWholeDisk,
    syncs,
    alreadyIncluded,
    holdsAnotherFolder,
};

using LocalDiskTest = std::function<bool(const std::filesystem::path&)>;

// Folder names the walk skips in drive and user-added roots (case-sensitive).
const std::vector<std::string>& buildOutputNames();
// Top-level entries that give a drive away as a system disk, a disk holding
// users' homes, or a backup, none of which is searched for apps.
const std::vector<std::string>& driveMarkers();
// The drive markers and "Library".
const std::vector<std::string>& pickedMarkers();

// The application roots, in order: the two built-in ones (whether or not
// they exist), usable drives' "Applications" folders, then the added folders
// the rules accept now (of two nested ones only the first in the file).
std::vector<std::filesystem::path> roots(const Places& places);
// "/Applications" and the home folder's "Applications".
std::vector<std::filesystem::path> builtInRoots(const std::filesystem::path& home);
// The "Applications" folders of usable drives, in drive-name order.
std::vector<std::filesystem::path> driveRoots(const std::filesystem::path& volumes,
                                              const LocalDiskTest& isLocalDisk = {});

// The bundles of one root, walked with that root's skip rule; none when the
// root cannot be listed.
std::optional<std::vector<std::filesystem::path>> appBundleURLs(const std::filesystem::path& root,
                                                                const std::filesystem::path& home);
// None for the two built-in roots (walked without extra skipping);
// `walkSkips` for any other.
AppBundleReach::SkipRule skipRule(const std::string& root, const std::filesystem::path& home);
// Build outputs, source checkouts (".git" inside) and folders holding a
// disk marker or "Library"; the folder's entries asked through `holds`.
bool walkSkips(const std::filesystem::path& folder);
bool walkSkips(const std::filesystem::path& folder, const AppBundleReach::EntryTest& holds);
// The bundle walk's depth of an app below the first of `roots` that holds
// it, with that root's skip rule.
std::optional<int> folderDepth(const std::string& path, const std::vector<std::string>& roots,
                               const std::filesystem::path& home);

// None when the folder can be an application root.
std::optional<Refusal> refusal(const std::filesystem::path& picked, const std::filesystem::path& home,
                               const std::vector<std::filesystem::path>& otherRoots,
                               const std::filesystem::path& volumes, const LocalDiskTest& isLocalDisk = {});

struct AddResult {
    std::optional<Refusal> refusal;
    bool saveFailed = false;

    bool operator==(const AddResult&) const = default;
};
// Adds a folder the user picked, unless the rules refuse it. Adds within
// this process run one at a time, so none is lost to another's write.
AddResult add(const std::filesystem::path& folder, const Places& places, Date date);

// "app-folders.json" in the handoff root.
std::filesystem::path pickedFoldersFile(const std::filesystem::path& handoffRoot);
// The decoded file; empty when it is missing or does not decode whole.
std::vector<PickedFolder> pickedFolders(const std::filesystem::path& handoffRoot);

// The path lies on a mounted local disk of a known local type.
bool isOnLocalDisk(const std::filesystem::path& url);
// The path's volume is read-only, or that cannot be told.
bool isReadOnly(const std::filesystem::path& url);
// The path (its final link not followed) and the home folder lie on the
// same device; false when either cannot be read.
bool isOnHomeVolume(const std::filesystem::path& url, const std::filesystem::path& home);

}  // namespace vantorel::AppFolders
