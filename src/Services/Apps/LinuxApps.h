#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Models/CommandLineTools.h"
#include "Models/InstalledApps.h"
#include "Models/UninstallPlans.h"
#include "Platform/DesktopEntries.h"
#include "Platform/LinuxAppSources.h"
#include "Platform/PlatformRoots.h"

// The uninstaller's view of Linux applications: the records the source
// table's apps become, who owns each (the user, Flatpak, Snap, the system's
// package manager), what an uninstall of one offers besides the app, and the
// guard that lets only the user's own files reach the Trash. Stateless; the
// functions read the disk and block.
namespace vantorel {
struct LeftoverOwnerLedger;
}

namespace vantorel::LinuxApps {

// Where a home keeps the files a Linux app leaves: the base folders of
// `PlatformRoots` when it describes that home, else their defaults below it.
struct Homes {
    std::filesystem::path home;
    std::filesystem::path configHome;
    std::filesystem::path cacheHome;
    std::filesystem::path dataHome;
    std::filesystem::path stateHome;

    static Homes of(const std::filesystem::path& home);
    bool operator==(const Homes&) const = default;
};

// The package that installed a path outside the home folder, as rpm tells it
// (`rpm -qf`); none when rpm is absent or knows no owner.
using RpmQuery = std::function<std::optional<std::string>(const std::filesystem::path&)>;
RpmQuery liveRpmQuery();

// The system packages owning each of `paths` (as given), from dpkg's file
// lists in `dpkgInfo`, then rpm for the rest. A path also counts under the
// other spelling of a merged /usr ("/bin/x" and "/usr/bin/x") and under the
// file its links lead to.
std::map<std::string, std::string> systemPackages(const std::vector<std::filesystem::path>& paths,
                                                  const std::filesystem::path& dpkgInfo,
                                                  const RpmQuery& rpm = liveRpmQuery());

// The installed applications of the source table as uninstaller records,
// each with its ownership; the program's access time is its last use where
// its volume records access times.
std::vector<InstalledApp> installedApps(const PlatformRoots& roots, const RpmQuery& rpm = liveRpmQuery());

// One offered item before it is measured.
struct Leftover {
    std::filesystem::path url;
    UninstallCategory category = UninstallCategory::other;
    MatchReason reason = MatchReason::appName;
    // False for what only the user may tick: everything of an app that stays
    // installed (its package manager owns it).
    bool mayStartTicked = true;
    bool operator==(const Leftover&) const = default;
};
// What the other apps and desktop entries of a home answer to: an app's
// uninstall claims no icon, data folder or entry another one names.
struct Neighbours {
    std::vector<InstalledApp> apps;              // every listed app
    std::vector<DesktopEntries::Entry> entries;  // every entry read, hidden copies included
};
// What an uninstall of a Linux app offers: the app itself when it may go
// (the user's own files, a Flatpak), then its files in the home folder: its
// desktop entries, autostart entries and icons, its data in the Flatpak and
// Snap homes, and the config, cache, data and state homes' entries named by
// its identifier or its name. Each path once. A launcher offers its entry
// alone. Nothing another app or entry of `neighbours` names is offered,
// nor a file directly in a base folder or in a user folder; an icon by name
// only from "hicolor" or "pixmaps" of the data home and only when it is
// named like the app itself. For an app that stays installed everything is
// offered unticked.
std::vector<Leftover> leftovers(const InstalledApp& app, const Homes& homes, const Neighbours& neighbours);
// The same against the neighbours of the home's last listing
// (`installedApps`), read now when the home was never listed.
std::vector<Leftover> leftovers(const InstalledApp& app, const Homes& homes);

// A folder of the config, data, cache or state home that a Linux app was
// seen using (the leftover-owner ledger) and that nothing listed now claims.
struct RemovedAppData {
    std::filesystem::path url;
    UninstallCategory category = UninstallCategory::other;
    std::string appName;  // as the ledger recorded it
    std::string owner;    // the ledger's identifier of the app
    bool operator==(const RemovedAppData&) const = default;
};
// The data removed Linux apps left in the home's base folders: folders the
// ledger holds for an app that no listed app is (by identifier, name or
// file name), and whose own name no listed app's leftovers would match.
// Desktop `entries` whose program is there count as installed apps too,
// shown or not, and a folder named like a program on PATH stays. Neither
// age nor the guard is judged here.
std::vector<RemovedAppData> removedAppData(const LeftoverOwnerLedger& ledger, const Homes& homes,
                                           const std::vector<LinuxAppSources::App>& listed,
                                           const std::vector<DesktopEntries::Entry>& entries);

// The guard's rule for Linux apps: the path lies in the home folder without
// links and is one of the kinds `leftovers` offers (an AppImage of an
// AppImage folder, a home install, a program a home desktop entry starts,
// an entry of a base folder, a Flatpak or Snap home, a desktop, autostart
// or icon file), never a base folder itself, the Trash or an installation.
bool isRemovableItem(const std::filesystem::path& url, const Homes& homes);

// What the app at `location` is on disk now, to be compared with what it
// was: for an AppImage or a program its file (device, inode, birth time,
// size, change time), for a home install its folder (device, inode, birth
// time: its contents change as it runs), for a Flatpak its folder and the
// deployment it runs (the "current" and "active" links, which an update or
// a reinstall moves).
// Empty when nothing is there, and for kinds the uninstaller never removes.
std::string installIdentity(const std::filesystem::path& location, LinuxInstall::Kind kind);
// The same for an app's record; true when its recorded identity no longer
// holds (it was replaced or reinstalled). An app that is gone has not
// changed: the removal finds it gone. Always false for other apps.
bool changedSinceListed(const InstalledApp& app);

// The command that removes a Flatpak: `flatpak uninstall --user|--system
// --noninteractive <id>`, run without a shell; none for any other app.
std::optional<PackageManagerTool> flatpakUninstallTool(const InstalledApp& app);

// The icon (a theme name or an absolute file) of the Linux app at `path`,
// as the last listing found it; none for any other path. Lets a view draw
// the app's own icon from the path alone.
std::optional<std::string> listedIcon(const std::filesystem::path& path);
// The file of an icon theme name as a desktop without a theme of its own
// finds it: the largest of "hicolor" in the data home, then each data
// folder (and the Flatpak exports among them), else a "pixmaps" file. None
// when no such file exists.
std::optional<std::filesystem::path> iconFile(const std::string& name, const PlatformRoots& roots);

// The review's note on how an app is installed; empty for the user's own.
std::string ownershipNote(const LinuxInstall& install);

}  // namespace vantorel::LinuxApps
