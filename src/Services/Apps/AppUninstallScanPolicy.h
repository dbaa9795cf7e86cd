#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/InstalledApps.h"
#include "Models/SafetyInfo.h"
#include "Models/UninstallPlans.h"
#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/Apps/AppFolders.h"

// The uninstaller's rules: which apps are never offered, where an app's
// leftovers are looked for and under which category, how a leftover's name
// ties it to an app, what each offered item says about its safety, and the
// last guard that decides, right before anything moves, whether a path may
// go as part of an uninstall. Paths are compared standardized; "inside"
// means strictly below. Stateless.
namespace vantorel::AppUninstallScanPolicy {

struct LeftoverRoot {
    std::filesystem::path url;
    UninstallCategory category;

    bool operator==(const LeftoverRoot&) const = default;
};

// The application's own identifier: it never uninstalls itself.
const std::set<std::string>& protectedBundleIDs();

// Anything under the system folder (as written, or once links are
// resolved), and the application itself.
bool isProtectedApp(const std::filesystem::path& bundle, const std::optional<std::string>& bundleID);

// The twelve folders leftovers are looked for in, in order: nine of the
// user's Library, then the machine's launch daemons, application support
// and launch agents.
std::vector<LeftoverRoot> leftoverSearchRoots(const std::filesystem::path& home);
// The category of the first search root the path lies inside.
std::optional<UninstallCategory> leftoverCategory(const std::filesystem::path& url, const std::filesystem::path& home);

// Why a leftover named `name` in `category` belongs to `app`, if it does.
// An identifier that names a vendor ("Google", "com.adobe") claims nothing
// by identifier; matches past the exact forms ("<id>", "<id>.plist", ...)
// need an identifier of at least three pieces, and a group container counts
// only as "<team>.<id>", "group.<id>" or "<team>.group.<id>", so a short or
// vendor-wide identifier cannot claim other apps' data; a group container
// whose name begins with a team ("ABCDE12345.Office") is never claimed by
// the exact identifier. A name matches in
// Application Support, Logs and elsewhere in any of the app name's
// spellings ("SyncMaster" for "Sync Master").
std::optional<MatchReason> matchReason(const std::string& name, UninstallCategory category, const InstalledApp& app,
                                       const AppDotFolderCatalog& catalog);

// The verdict and texts shown for one offered item.
SafetyInfo safetyInfo(MatchReason reason, UninstallCategory category, const std::filesystem::path& url,
                      const std::string& appName);

// The path lies inside the home folder and no link below the home folder
// leads to it.
bool staysInsideHomeWithoutLinks(const std::filesystem::path& url, const std::filesystem::path& home);

// The application roots the guard accepts bundles under.
std::vector<std::filesystem::path> installedAppRoots(const AppFolders::Places& places);
// "Contents/Info.plist" exists inside.
bool isRealAppBundle(const std::filesystem::path& url);

// One of the folders the system keeps for itself in the user's (or the
// machine's) Library, or something inside one, letter case ignored.
bool isSystemDataFolder(const std::filesystem::path& url, const std::filesystem::path& home);

// A Linux application's own file in the home folder that an uninstall may
// move (its AppImage, home install, desktop, autostart and icon files, its
// data in the base folders and the Flatpak and Snap homes).
bool isLinuxAppItem(const std::filesystem::path& url, const std::filesystem::path& home);

// The guard consulted right before an uninstall or leftover item moves:
// never the system nor its data folders, never a search root itself; inside a search root
// anything but a real app bundle; outside them a catalogued hidden home
// folder reached without links, or an app bundle the walk reaches under an
// application root (on a local writable disk for drives and added folders).
bool isEligibleForUninstallDeletion(const std::filesystem::path& url, const AppFolders::Places& places,
                                    const AppDotFolderCatalog& catalog);

}  // namespace vantorel::AppUninstallScanPolicy
