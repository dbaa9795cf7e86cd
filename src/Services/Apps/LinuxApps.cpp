/*
 * Lists the desktop apps of a Linux home, finds the files and folders that belong to one of them,
 * and decides which paths may be removed. installedApps turns the listed sources into records,
 * asks the package databases who owns the ones outside the home, and keeps the result per home as
 * neighbours. leftovers matches folder names against the app's keys and drops what a neighbour or
 * a program on PATH also answers to; removedAppData applies similar name rules to the ledger of
 * apps seen earlier. isRemovableItem takes no app and judges a path by its place and type alone.
 * The neighbour and icon maps are shared between threads, with one mutex for each.
 */
#include "Services/Apps/LinuxApps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "Platform/DesktopEntries.h"
#include "Services/Apps/LeftoverOwnerLedger.h"
#include "Platform/FileDate.h"
#include "Platform/ToolPaths.h"
#include "Platform/Volumes.h"
#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Platform/AsciiCase.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/PathContainment.h"
#include "Utilities/ProcessEnvironment.h"
#include "Utilities/ProcessRunner.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::LinuxApps {
namespace {

namespace fs = std::filesystem;

// Entries of the base folders that belong to the desktop or to every app:
// never offered, never moved, whatever an app is called.
constexpr std::array<std::string_view, 29> sharedBaseEntries{
    "applications",
    "autostart",
    "icons",
    "pixmaps",
    "flatpak",
    "trash",
    "mime",
    "fonts",
    "themes",
    "systemd",
    "keyrings",
    "dconf",
    "gnome-shell",
    "user-dirs.dirs",
    "mimeapps.list",
    "menus",
    "desktop-directories",
    "recently-used.xbel",
    "user-places.xbel",
    "user-dirs.locale",
    "kdeglobals",
    "kdedefaults",
    "monitors.xml",
    "gtk-2.0",
    "gtk-3.0",
    "gtk-4.0",
    "fontconfig",
    "pulse",
    "environment.d",
};

// Names shorter than this say too little to tie a folder to one app.
constexpr size_t shortestMatchedName = 3;

// Links are not followed: a link is never the app's own folder or file.
bool hasType(const fs::path& path, fs::file_type type) {
    // A missing or unreadable path gives the type not_found or none instead of throwing, so the
    // tests for a folder and for a plain file both answer no.
    std::error_code error;
    return fs::symlink_status(path, error).type() == type;
}
bool isFolder(const fs::path& path) {
    return hasType(path, fs::file_type::directory);
}
bool isPlainFile(const fs::path& path) {
    return hasType(path, fs::file_type::regular);
}

// The whole name is compared, without regard to case: "GTK-3.0" is shared, while "gtk-3.0-tool" is
// not.
bool isShared(std::string_view name) {
    const auto lower = lowercased(std::string(name));
    return std::find(sharedBaseEntries.begin(), sharedBaseEntries.end(), lower) != sharedBaseEntries.end();
}

// Names starting with a dot are left out, and with them "." and "..". A folder that cannot be
// opened gives an empty list. Sorting makes the results independent of the order the file system
// returns.
std::vector<std::string> entryNames(const fs::path& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* item = ::readdir(dir))
            if (item->d_name[0] != '.') names.emplace_back(item->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The spellings of one path that dpkg's lists may hold.
std::vector<std::string> listedSpellings(const fs::path& path) {
    std::vector<std::string> spellings{path.string()};
    std::error_code error;
    // The resolved path is added because a package may list the target of a link and not the link
    // the app was found by.
    if (const auto resolved = fs::canonical(path, error); !error && resolved != path)
        spellings.push_back(resolved.string());
    // The count is taken before the loop adds to the list. Otherwise the added spellings would be
    // respelled in turn and the loop would keep feeding itself.
    const auto count = spellings.size();
    for (size_t k = 0; k < count; ++k) {
        // This is a copy because push_back may move the strings while the text is still in use.
        // "/usr/bin/tool" adds "/bin/tool", and "/bin/tool" adds "/usr/bin/tool", which covers
        // systems where the two folders are merged.
        const std::string text = spellings[k];
        for (const std::string_view merged : {"/bin/", "/sbin/", "/lib/"})
            if (text.starts_with("/usr") && std::string_view(text).substr(4).starts_with(merged))
                spellings.push_back(text.substr(4));
            else if (text.starts_with(merged))
                spellings.push_back("/usr" + text);
    }
    return spellings;
}

// The package of a "<package>[:<arch>].list" file.
std::string packageOfList(std::string name) {
    // Five characters are the length of ".list". The caller has checked that ending; a shorter
    // name would make the subtraction wrap around. "tool:amd64.list" becomes "tool:amd64" and then
    // "tool".
    name.resize(name.size() - 5);
    if (const auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
    return name;
}

// Anything but a Flatpak or Snap is judged by its location alone. The kind systemPackage does not
// come from here: installedApps sets it once a package database has named an owner.
LinuxInstall::Kind kindOf(const LinuxAppSources::App& app, const Homes& homes) {
    using Kind = LinuxInstall::Kind;
    switch (app.source) {
    case LinuxAppSources::Source::flatpak:
        return app.systemInstallation ? Kind::flatpakSystem : Kind::flatpakUser;
    case LinuxAppSources::Source::snap:
        return Kind::snap;
    default:
        break;
    }
    return PathContainment::isInside(standardizedPath(app.location), standardizedPath(homes.home)) ? Kind::userFiles
                                                                                                   : Kind::systemFiles;
}

// The record of a listed app before the system's packages are asked.
InstalledApp recordOf(const LinuxAppSources::App& source, const Homes& homes) {
    // Sets linuxInstall on each record it makes, which the helpers below rely on when they
    // dereference it unchecked. The last use and the identity stay unset; installedApps fills them
    // in.
    InstalledApp app;
    app.name = source.name;
    app.bundleURL = source.location;
    if (!source.identifier.empty()) app.bundleID = source.identifier;
    LinuxInstall install;
    install.kind = kindOf(source, homes);
    if (install.isFlatpak() || install.kind == LinuxInstall::Kind::snap) install.package = source.identifier;
    install.program = source.program;
    install.desktopEntries = source.desktopEntries;
    install.icon = source.icon;
    install.version = source.version;
    install.isLauncher = source.source == LinuxAppSources::Source::launcher;
    app.linuxInstall = std::move(install);
    return app;
}

// The last use is the access time of the program file. It is withheld when the volume is known not
// to record access times, since the stamp would then say nothing about use. Without a mount list
// the stamp is taken as it is.
std::optional<Date> programLastUse(const std::optional<fs::path>& program,
                                   const std::optional<std::vector<Volumes::Mount>>& mounts) {
    struct stat item {};
    if (!program || ::stat(program->c_str(), &item) != 0 || !S_ISREG(item.st_mode)) return std::nullopt;
    if (mounts)
        if (const auto mount = Volumes::holding(standardizedPath(*program), *mounts);
            mount && !mount->recordsAccessTimes)
            return std::nullopt;
    return fileDate(item.st_atim);
}

// Collects the items offered for removal, one per standardized path. The first add of a path wins
// with its category and reason, so callers add the most specific match first. All items share one
// ticked state, and take empties the list, so it is the last call.
class Offer {
public:
    explicit Offer(bool mayStartTicked) : mayStartTicked_(mayStartTicked) {}
    void add(const fs::path& url, UninstallCategory category, MatchReason reason) {
        if (seen_.insert(standardizedPath(url)).second) items_.push_back({url, category, reason, mayStartTicked_});
    }
    std::vector<Leftover> take() { return std::move(items_); }

private:
    bool mayStartTicked_;
    std::set<std::string> seen_;
    std::vector<Leftover> items_;
};

// The names that tie a folder to the app: its identifier (and the last
// piece of a reverse-domain one), its name, its program's file name.
struct Keys {
    std::set<std::string> identifiers;
    std::set<std::string> names;
};

// Needs linuxInstall to be set. Keys that are too short or that name a shared entry are dropped
// here, so an app called "Fonts" cannot claim the desktop's "fonts" folder.
Keys keysOf(const InstalledApp& app) {
    Keys keys;
    const auto addTo = [](std::set<std::string>& into, std::string key) {
        key = lowercased(key);
        if (key.size() >= shortestMatchedName && !isShared(key)) into.insert(std::move(key));
    };
    if (app.bundleID) addTo(keys.identifiers, *app.bundleID);
    const auto& install = *app.linuxInstall;
    // The name of a distribution package is left out, because one package can hold several apps
    // and its name need not be the app's.
    if (!install.package.empty() && install.kind != LinuxInstall::Kind::systemPackage)
        addTo(keys.identifiers, install.package);
    addTo(keys.names, app.name);
    // Many apps drop the blanks in folder names, so "Photo Tool" is matched as "photo tool" and as
    // "phototool".
    std::string joined = app.name;
    std::erase(joined, ' ');
    addTo(keys.names, joined);
    // A program in the home may be an AppImage with its version in the file name. The name part
    // alone is used, as the data folder would not carry the version.
    if (install.program && install.kind == LinuxInstall::Kind::userFiles)
        addTo(keys.names, LinuxAppSources::appImageNameAndVersion(install.program->filename().string()).first);
    else if (install.program)
        addTo(keys.names, install.program->filename().string());
    // A key found in both sets stays an identifier, the stronger of the two ties.
    for (const auto& identifier : keys.identifiers) keys.names.erase(identifier);
    return keys;
}

// What the apps and entries other than the one being removed answer to,
// lower case: the names its data folders and icons are matched by.
struct Others {
    std::set<std::string> names;
    std::set<std::string> iconNames;
    std::set<std::string> iconFiles;  // standardized
};

void addIconOf(Others& others, const std::string& icon) {
    if (icon.empty()) return;
    // An absolute icon is recorded twice, as the file and by its stem: "/opt/x/Tool.png" also
    // reserves the icon name "tool". The same picture is then protected when another entry refers
    // to it by name.
    if (icon.front() == '/') {
        others.iconFiles.insert(standardizedPath(icon));
        others.iconNames.insert(lowercased(fs::path(icon).stem().string()));
    } else {
        others.iconNames.insert(lowercased(icon));
    }
}

// Gathers the names that would make a folder or icon ambiguous. The app itself, its own desktop
// entries and whatever starts the same program are left out; otherwise the app's own launcher
// would block the offer of its data.
Others othersOf(const InstalledApp& app, const Neighbours& neighbours) {
    const auto& install = *app.linuxInstall;
    std::set<std::string> own{app.id()};
    for (const auto& entry : install.desktopEntries) own.insert(standardizedPath(entry));
    // The launchers of the app's own program answer to its names too; they
    // are no other owner of its data.
    const auto sameProgram = [&](const std::optional<fs::path>& program) {
        // Both programs must be known. Two Flatpaks without a program are therefore not mistaken
        // for the same app.
        return install.program && program && *program == *install.program;
    };
    Others others;
    for (const auto& other : neighbours.apps) {
        if (!other.linuxInstall || other.id() == app.id() || sameProgram(other.linuxInstall->program)) continue;
        auto keys = keysOf(other);
        others.names.merge(keys.identifiers);
        others.names.merge(keys.names);
        // The full file name is added besides the keys, because keysOf drops short names and cuts
        // down the file names of programs in the home.
        if (other.linuxInstall->program)
            others.names.insert(lowercased(other.linuxInstall->program->filename().string()));
        addIconOf(others, other.linuxInstall->icon);
    }
    for (const auto& entry : neighbours.entries) {
        if (own.contains(standardizedPath(entry.file)) || sameProgram(entry.program)) continue;
        others.names.insert(lowercased(entry.id));
        std::string joined = entry.name;
        std::erase(joined, ' ');
        for (const auto& name : {entry.name, joined}) others.names.insert(lowercased(name));
        if (entry.program) others.names.insert(lowercased(entry.program->filename().string()));
        addIconOf(others, entry.icon);
    }
    return others;
}

// The names an icon of the app's own is called by: its identifier, its
// program's and its file's names.
std::set<std::string> ownIconNames(const InstalledApp& app) {
    // For an app file "Tool.AppImage" the result holds "tool.appimage" and "tool", among others.
    // Names under three bytes are dropped, as for the folder keys.
    std::set<std::string> names;
    const auto add = [&](const std::string& name) {
        if (name.size() >= shortestMatchedName) names.insert(lowercased(name));
    };
    if (app.bundleID) add(*app.bundleID);
    for (const auto& path : {std::optional<fs::path>(app.bundleURL), app.linuxInstall->program})
        if (path) {
            const auto file = path->filename().string();
            add(file);
            add(path->stem().string());
            add(LinuxAppSources::appImageNameAndVersion(file).first);
        }
    return names;
}

// No part of `path` below `folder`, the path itself included, is a link,
// and it names no "." or "..".
bool liesPlainlyBelow(const fs::path& path, const fs::path& folder) {
    // The comparison of standardized paths settles where the path lies; the walk then looks at the
    // path as written. For "icons/a.png" below the folder it tests "icons" and then "icons/a.png".
    // The folder itself is not tested, so a data home that is a link is accepted. A missing part
    // is no link and passes, which leaves the test for existence to the caller.
    if (!PathContainment::isInside(standardizedPath(path), standardizedPath(folder))) return false;
    fs::path walked = folder;
    for (const auto& part : path.lexically_relative(folder)) {
        if (part == "." || part == ".." || part.empty()) return false;
        walked /= part;
        if (hasType(walked, fs::file_type::symlink)) return false;
    }
    return true;
}

// Equality is tested separately because isInside holds for paths strictly below a folder. The user
// folders are read again on each call, so a changed setting counts at once.
bool isInUserFolder(const fs::path& path, const Homes& homes) {
    const auto standardized = standardizedPath(path);
    for (const auto& folder : PlatformRoots::readUserFolders(homes.home, homes.configHome).named())
        if (const auto user = standardizedPath(folder);
            standardized == user || PathContainment::isInside(standardized, user))
            return true;
    return false;
}

// A file of an icon folder of the data home: "icons/<theme>/…/apps/<file>"
// or "pixmaps/<file>", reached without links.
bool isIconFileOfDataHome(const fs::path& file, const Homes& homes) {
    if (!liesPlainlyBelow(file, homes.dataHome) || !isPlainFile(file) || isInUserFolder(file, homes)) return false;
    std::vector<std::string> parts;
    for (const auto& part : file.lexically_relative(homes.dataHome)) parts.push_back(part.string());
    // "pixmaps/tool.png" has exactly two parts, so a file in a subfolder of pixmaps does not pass.
    // "icons/hicolor/48x48/apps/tool.png" has five, with "apps" just before the file.
    if (parts.size() == 2 && parts.front() == "pixmaps") return true;
    return parts.size() >= 4 && parts.front() == "icons" && parts[parts.size() - 2] == "apps";
}

// The app's icon in the home: an absolute file of an icon folder, or files
// of its own name in "hicolor" and "pixmaps" (another theme's file of that
// name is the theme's), and only while nothing else names it.
void addIcons(Offer& offer, const InstalledApp& app, const Homes& homes, const Others& others) {
    const auto& icon = app.linuxInstall->icon;
    if (icon.empty()) return;
    if (icon.front() == '/') {
        const fs::path file(icon);
        // Both the file and its stem must be unclaimed: another app may use this picture by its
        // path or through its icon name.
        if (isIconFileOfDataHome(file, homes) && !others.iconFiles.contains(standardizedPath(file)) &&
            !others.iconNames.contains(lowercased(file.stem().string())))
            offer.add(file, UninstallCategory::other, MatchReason::bundleID);
        return;
    }
    const auto name = lowercased(icon);
    // An entry may use a general theme icon such as "utilities-terminal", which is not the app's
    // to remove. The icon name must therefore be one of the app's own names and be used by nothing
    // else known.
    if (icon.find('/') != std::string::npos || !ownIconNames(app).contains(name) || others.iconNames.contains(name))
        return;
    const auto add = [&](const fs::path& file) {
        if (lowercased(file.stem().string()) == name && isIconFileOfDataHome(file, homes))
            offer.add(file, UninstallCategory::other, MatchReason::bundleID);
    };
    std::error_code error;
    // Without the option to follow links the walk does not enter linked folders. An error ends it
    // quietly, and the icons found up to then stay offered.
    fs::recursive_directory_iterator it(homes.dataHome / "icons/hicolor", fs::directory_options::none, error), end;
    for (; !error && it != end; it.increment(error)) {
        // An icon "hicolor/48x48/apps/tool.png" is met at depth 2. Folders at depth 4 are not
        // entered, which bounds the walk. The call must come before the increment, as that is the
        // step that would descend.
        if (it.depth() > 3) it.disable_recursion_pending();
        add(it->path());
    }
    for (const auto& file : entryNames(homes.dataHome / "pixmaps")) add(homes.dataHome / "pixmaps" / file);
}

// A program of that name on PATH other than the app's own: a folder named
// like it is that program's ("~/.config/git" is git's, whatever an app
// calls itself).
bool isOtherProgramOnPath(const std::string& name, const std::optional<fs::path>& own) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) return false;
    std::error_code error;
    // Links are resolved on both sides, so "/usr/bin/tool" pointing to the app's program counts as
    // its own. When the app's program is unknown or cannot be resolved, ownFile is empty and a hit
    // counts as another program.
    const auto ownFile = own ? fs::canonical(*own, error) : fs::path();
    const std::string lower = lowercased(name);
    std::string_view folders(path);
    // Splits PATH at the colons. For "/usr/bin:/bin", 13 characters long, the pieces start at 0
    // and 9; then the position becomes 14 and the loop ends.
    for (std::size_t at = 0; at <= folders.size();) {
        auto end = folders.find(':', at);
        if (end == std::string_view::npos) end = folders.size();
        const std::string folder(folders.substr(at, end - at));
        at = end + 1;
        // Empty and relative pieces depend on the working directory, so they are skipped.
        if (folder.empty() || folder.front() != '/') continue;
        // Folders are often capitalized where the command is not, so a folder "Tool" is also
        // checked against a program "tool".
        for (const auto* candidate : {&name, &lower}) {
            const auto file = folder + "/" + *candidate;
            if (::access(file.c_str(), X_OK) != 0) continue;
            if (ownFile.empty() || fs::canonical(file, error) != ownFile) return true;
        }
    }
    return false;
}

// A program that a desktop entry of the home's applications folder starts.
bool isProgramOfHomeEntry(const fs::path& path, const Homes& homes) {
    // Reads the desktop entries until one starts exactly this path. Paths are compared as written,
    // without resolving links, and a failed walk ends in no.
    const auto folder = homes.dataHome / "applications";
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".desktop")
            if (const auto entry = DesktopEntries::readAny(it->path(), {}); entry && entry->program == path)
                return true;
    return false;
}

// The icons of the last listing, by standardized app path.
std::mutex iconsLock;
// The neighbours of each home's last listing, by the home's standardized path.
std::mutex neighboursLock;
// Call this with neighboursLock held. The values are shared pointers to constant data, so a reader
// can go on using the set it fetched after a later listing has replaced it in the map.
std::map<std::string, std::shared_ptr<const Neighbours>>& listedNeighbours() {
    static std::map<std::string, std::shared_ptr<const Neighbours>> neighbours;
    return neighbours;
}

// Call this with iconsLock held. Listings add or overwrite icons and erase none, so the icon of an
// app that has since gone can still be found.
std::map<std::string, std::string>& listedIcons() {
    static std::map<std::string, std::string> icons;
    return icons;
}

}  // namespace

Homes Homes::of(const fs::path& home) {
    const auto& roots = PlatformRoots::current();
    // The configured base folders belong to this process's own home. Another home gets the
    // standard defaults, because its own settings are not known here.
    if (standardizedPath(roots.home) == standardizedPath(home))
        return {home, roots.configHome, roots.cacheHome, roots.dataHome, roots.stateHome};
    return {home, home / ".config", home / ".cache", home / ".local/share", home / ".local/state"};
}

RpmQuery liveRpmQuery() {
    return [](const fs::path& path) -> std::optional<std::string> {
        const auto rpm = ToolPaths::path("rpm");
        // Without rpm no process is started, so the query costs little on a system that uses dpkg.
        if (::access(rpm.c_str(), X_OK) != 0) return std::nullopt;
        constexpr double rpmSeconds = 10;
        // The format asks for the bare package name without version or architecture, and "--"
        // keeps a path starting with a dash from being read as an option.
        const auto output =
            ProcessRunner::run(rpm, {"-qf", "--queryformat", "%{NAME}", "--", path.string()}, rpmSeconds);
        // rpm exits with an error for a file that belongs to no package, so that case ends here as
        // no owner.
        if (!output || output->timedOut || output->status != 0) return std::nullopt;
        auto name = output->stdoutText();
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
        if (name.empty() || name.find('\n') != std::string::npos) return std::nullopt;
        return name;
    };
}

std::map<std::string, std::string> systemPackages(const std::vector<fs::path>& paths, const fs::path& dpkgInfo,
                                                  const RpmQuery& rpm) {
    // Turning the question round lets one pass over the lists answer for all the paths: each line
    // is looked up here instead of each path being searched in each list. If "/usr/bin/tool" was
    // asked for, a line "/bin/tool" still leads back to the path as given.
    std::map<std::string, std::string> wanted;  // spelling → path as given
    for (const auto& path : paths)
        for (auto& spelling : listedSpellings(path)) wanted.emplace(std::move(spelling), path.string());
    std::map<std::string, std::string> owners;
    if (!wanted.empty())
        for (const auto& name : entryNames(dpkgInfo)) {
            if (!name.ends_with(".list")) continue;
            std::ifstream list(dpkgInfo / name);
            for (std::string line; std::getline(list, line);)
                if (const auto found = wanted.find(line); found != wanted.end())
                    owners.emplace(found->second, packageOfList(name));
        }
    if (rpm)
        for (const auto& path : paths)
            if (!owners.contains(path.string()))
                if (auto package = rpm(path)) owners.emplace(path.string(), std::move(*package));
    return owners;
}

std::vector<InstalledApp> installedApps(const PlatformRoots& roots, const RpmQuery& rpm) {
    const auto homes = Homes::of(roots.home);
    auto neighbours = std::make_shared<Neighbours>();
    // The same listing fills the raw desktop entries of the neighbours, including those that did
    // not become an app of their own.
    const auto found = LinuxAppSources::list(LinuxAppSources::Places::of(roots), &neighbours->entries);
    std::vector<fs::path> outside;
    // Apps in the home, Flatpaks and Snaps are not looked up, since their kind is already settled.
    for (const auto& app : found)
        if (kindOf(app, homes) == LinuxInstall::Kind::systemFiles) outside.push_back(app.location);
    const auto packages = systemPackages(outside, roots.dpkgInfo, rpm);
    const auto mounts = Volumes::current();

    std::vector<InstalledApp> apps;
    for (const auto& source : found) {
        auto app = recordOf(source, homes);
        app.lastOpened = programLastUse(source.program, mounts);
        auto& install = *app.linuxInstall;
        if (const auto package = packages.find(source.location.string()); package != packages.end()) {
            install.kind = LinuxInstall::Kind::systemPackage;
            install.package = package->second;
        }
        // This must follow the change of kind above, because the identity depends on the final
        // kind and is empty for a system package.
        install.identity = installIdentity(source.location, install.kind);
        apps.push_back(std::move(app));
    }
    // Copied once the records are complete, so the neighbours carry the same kinds and packages as
    // the returned list.
    neighbours->apps = apps;
    {
        std::lock_guard lock(neighboursLock);
        // This lock is released at the end of the block before the icon lock is taken. The two are
        // not held together, so they cannot deadlock here.
        listedNeighbours()[standardizedPath(roots.home)] = std::move(neighbours);
    }
    std::lock_guard lock(iconsLock);
    for (const auto& app : apps)
        if (!app.linuxInstall->icon.empty()) listedIcons()[standardizedPath(app.bundleURL)] = app.linuxInstall->icon;
    return apps;
}

namespace {

// The neighbours of the home's last listing; a home never listed is listed
// now, when it is this process's, without asking its package managers.
std::shared_ptr<const Neighbours> neighboursOf(const fs::path& home) {
    {
        // The lock covers just the lookup. A listing made below runs without it and does not hold
        // up other threads.
        std::lock_guard lock(neighboursLock);
        if (const auto found = listedNeighbours().find(standardizedPath(home)); found != listedNeighbours().end())
            return found->second;
    }
    // This set is handed back without being stored, so records without package owners do not take
    // the place of a full listing. For another home that was not listed it stays empty, and no
    // neighbour then blocks a match.
    auto neighbours = std::make_shared<Neighbours>();
    const auto& roots = PlatformRoots::current();
    if (standardizedPath(roots.home) != standardizedPath(home)) return neighbours;
    const auto homes = Homes::of(home);
    for (const auto& source : LinuxAppSources::list(LinuxAppSources::Places::of(roots), &neighbours->entries))
        neighbours->apps.push_back(recordOf(source, homes));
    return neighbours;
}

}  // namespace

std::string installIdentity(const fs::path& location, LinuxInstall::Kind kind) {
    using Kind = LinuxInstall::Kind;
    // Kinds that stay installed have no identity. changedSinceListed takes the empty text as
    // nothing to compare.
    if (kind != Kind::userFiles && kind != Kind::flatpakUser && kind != Kind::flatpakSystem) return {};
    struct statx item {};
    if (::statx(AT_FDCWD, location.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &item) != 0)
        return {};
    const auto time = [](const statx_timestamp& stamp) {
        return std::to_string(stamp.tv_sec) + "." + std::to_string(stamp.tv_nsec);
    };
    // A freed inode number is soon given to the next new file or folder: its
    // birth time tells the two apart where the volume records it.
    auto identity = std::to_string(item.stx_dev_major) + "," + std::to_string(item.stx_dev_minor) + ":" +
                    std::to_string(item.stx_ino);
    if (item.stx_mask & STATX_BTIME) identity += ":" + time(item.stx_btime);
    // A file replaced or rewritten in place shows in its size or change time. For a folder both
    // are left out, because they change whenever entries come and go in it. A file on device 8,1
    // with inode 42 starts as "8,1:42", followed by its birth time, size and change time.
    if (S_ISREG(item.stx_mode)) identity += ":" + std::to_string(item.stx_size) + ":" + time(item.stx_ctime);
    if (kind != Kind::userFiles) {
        std::error_code error;
        // A Flatpak's app folder stays the same across updates while these links move to the new
        // branch or deployment. A link that cannot be read adds an empty text and does not fail
        // the identity.
        identity += "|" + fs::read_symlink(location / "current", error).string();
        identity += "|" + fs::read_symlink(location / "current/active", error).string();
    }
    return identity;
}

bool changedSinceListed(const InstalledApp& app) {
    if (!app.linuxInstall || app.linuxInstall->identity.empty()) return false;
    const auto now = installIdentity(app.bundleURL, app.linuxInstall->kind);
    // An app that cannot be read now, for instance because it is gone, is not reported as changed.
    // The answer yes means that something else is at the listed place.
    return !now.empty() && now != app.linuxInstall->identity;
}

std::optional<fs::path> iconFile(const std::string& name, const PlatformRoots& roots) {
    if (name.empty()) return std::nullopt;
    // An absolute name is used as it is or not at all; there is no search for a similar icon. A
    // link does not count as a plain file.
    if (name.front() == '/') return isPlainFile(name) ? std::optional<fs::path>(name) : std::nullopt;
    if (name.find('/') != std::string::npos) return std::nullopt;
    std::vector<fs::path> bases{roots.dataHome};
    // The data home comes first, and a base with a match ends the search. A small icon in the home
    // therefore wins over a larger one of the system.
    bases.insert(bases.end(), roots.dataDirs.begin(), roots.dataDirs.end());
    constexpr std::array<std::string_view, 3> extensions{".svg", ".png", ".xpm"};
    for (const auto& base : bases) {
        // "scalable" sorts last by size and wins; else the most pixels.
        std::optional<fs::path> best;
        int bestSize = 0;
        for (const auto& size : entryNames(base / "icons/hicolor")) {
            // atoi reads the leading number, so "48x48" gives 48, and "scalable" is set to 1048576
            // to beat real sizes. A folder such as "symbolic" gives 0 and is not chosen, as the
            // size must exceed the starting 0.
            const int pixels = size == "scalable" ? 1 << 20 : std::atoi(size.c_str());
            for (const auto extension : extensions) {
                const auto file = base / "icons/hicolor" / size / "apps" / (name + std::string(extension));
                // The comparison is strict, so within one size the first extension found wins, in
                // the order svg, png, xpm.
                if (pixels > bestSize && isPlainFile(file)) {
                    best = file;
                    bestSize = pixels;
                }
            }
        }
        if (best) return best;
    }
    // The pixmaps folders are a fallback, tried after the hicolor folders of all bases had no
    // match.
    for (const auto& base : bases)
        for (const auto extension : extensions)
            if (const auto file = base / "pixmaps" / (name + std::string(extension)); isPlainFile(file)) return file;
    return std::nullopt;
}

std::optional<std::string> listedIcon(const fs::path& path) {
    std::lock_guard lock(iconsLock);
    const auto found = listedIcons().find(standardizedPath(path));
    if (found == listedIcons().end()) return std::nullopt;
    return found->second;
}

// Collects from the surest tie to the weakest: the app, its desktop entries, autostart, icons,
// sandbox data, then folders matched by name. Offer keeps the first reason for a path, so this
// order decides how an item found twice is labelled.
std::vector<Leftover> leftovers(const InstalledApp& app, const Homes& homes, const Neighbours& neighbours) {
    if (!app.linuxInstall) return {};
    const auto& install = *app.linuxInstall;
    // An app its package manager keeps installed keeps its data too, unless
    // the user ticks it.
    const bool staysInstalled = !install.isRemovable();
    Offer offer(!staysInstalled);
    if (install.isRemovable()) offer.add(app.bundleURL, UninstallCategory::bundle, MatchReason::appBundle);

    const auto home = standardizedPath(homes.home);
    for (const auto& entry : install.desktopEntries)
        if (PathContainment::isInside(standardizedPath(entry), home))
            offer.add(entry, UninstallCategory::other, MatchReason::bundleID);
    // A launcher merely starts a program that remains, so the program's settings, icons and
    // autostart entries are not offered with it.
    if (install.isLauncher) return offer.take();

    const auto others = othersOf(app, neighbours);
    // An autostart entry is the app's when it starts the app's program; one
    // named like the app counts only while it starts no other program.
    const auto autostart = homes.configHome / "autostart";
    for (const auto& name : entryNames(autostart)) {
        const fs::path file = autostart / name;
        if (file.extension() != ".desktop" || !isPlainFile(file)) continue;
        const auto entry = DesktopEntries::readAny(file, {});
        if (!entry) continue;
        // Both programs must be known and equal; two missing programs do not count as a match.
        const bool starts = install.program && entry->program && *entry->program == *install.program;
        // A Flatpak or Snap has no program of its own: flatpak or snap starts it.
        const bool startedBySandbox = !install.program && entry->program &&
                                      (entry->program->filename() == "flatpak" || entry->program->filename() == "snap");
        // The file name must equal the identifier, case included. An entry that starts some other
        // program is refused despite its name, unless the app has no program and flatpak or snap
        // starts the entry.
        const bool named = app.bundleID && file.stem() == *app.bundleID && (!entry->program || startedBySandbox);
        if (starts || named) offer.add(file, UninstallCategory::launchAgents, MatchReason::bundleID);
    }
    addIcons(offer, app, homes, others);

    if (install.isFlatpak() && isFolder(homes.home / ".var/app" / install.package))
        offer.add(homes.home / ".var/app" / install.package, UninstallCategory::containers, MatchReason::bundleID);
    if (install.kind == LinuxInstall::Kind::snap && isFolder(homes.home / "snap" / install.package))
        offer.add(homes.home / "snap" / install.package, UninstallCategory::containers, MatchReason::bundleID);

    // Data by name: folders only (a file directly in a base folder is the
    // desktop's or the user's), none another app or a program on PATH
    // answers to. An app that stays installed may share a name with the
    // copy a user's own entry starts: it is offered unticked either way.
    const auto keys = keysOf(app);
    const std::pair<fs::path, UninstallCategory> bases[] = {
        {homes.configHome, UninstallCategory::preferences},
        {homes.dataHome, UninstallCategory::applicationSupport},
        {homes.cacheHome, UninstallCategory::caches},
        {homes.stateHome, UninstallCategory::savedState},
    };
    for (const auto& [base, category] : bases)
        for (const auto& name : entryNames(base)) {
            if (isShared(name)) continue;
            const auto lower = lowercased(name);
            // For an app named "Photo Tool" a folder "PhotoTool" is compared as "phototool" and
            // matches by name; a folder called after its identifier matches as bundleID.
            const bool byIdentifier = keys.identifiers.contains(lower);
            if (!byIdentifier && !keys.names.contains(lower)) continue;
            // The cheap set lookups above come first; the file test and the search through PATH
            // run just for names that matched.
            if (!isFolder(base / name) || (!staysInstalled && others.names.contains(lower)) ||
                isOtherProgramOnPath(name, install.program))
                continue;
            offer.add(base / name, category, byIdentifier ? MatchReason::bundleID : MatchReason::appName);
        }
    return offer.take();
}

std::vector<Leftover> leftovers(const InstalledApp& app, const Homes& homes) {
    // The temporary shared pointer lives until the call returns, so the reference stays valid even
    // if another thread stores a new listing meanwhile. The returned items hold no reference to
    // it.
    return leftovers(app, homes, *neighboursOf(homes.home));
}

// A program of that name (or its lower-case form) on PATH: a command-line
// program that keeps its settings under its name is installed though no
// desktop entry lists it.
bool isProgramOnPath(const std::string& name) {
    // With no program of its own to except, a hit on PATH under this name is enough.
    return isOtherProgramOnPath(name, std::nullopt);
}

std::vector<RemovedAppData> removedAppData(const LeftoverOwnerLedger& ledger, const Homes& homes,
                                           const std::vector<LinuxAppSources::App>& listed,
                                           const std::vector<DesktopEntries::Entry>& entries) {
    // Everything a listed app answers to, and every folder name its own
    // leftovers would be matched by.
    std::set<std::string> claimed;
    for (const auto& source : listed) {
        auto keys = keysOf(recordOf(source, homes));
        claimed.merge(keys.identifiers);
        claimed.merge(keys.names);
        // keysOf drops short and shared names, so the plain names are claimed as well. A listed
        // app called "Qt" still keeps a recorded owner "qt" from counting as removed.
        claimed.insert(lowercased(source.name));
        claimed.insert(lowercased(source.location.filename().string()));
        if (!source.identifier.empty()) claimed.insert(lowercased(source.identifier));
    }
    // An app the menu does not show (a helper, another desktop's app) is
    // still installed while its program is there.
    for (const auto& entry : entries)
        if (entry.program) {
            claimed.insert(lowercased(entry.id));
            claimed.insert(lowercased(entry.name));
            claimed.insert(lowercased(entry.program->filename().string()));
        }
    const std::pair<fs::path, UninstallCategory> bases[] = {
        {homes.configHome, UninstallCategory::preferences},
        {homes.dataHome, UninstallCategory::applicationSupport},
        {homes.cacheHome, UninstallCategory::caches},
        {homes.stateHome, UninstallCategory::savedState},
    };
    std::vector<RemovedAppData> found;
    std::set<std::string> seen;
    for (const auto& entry : ledger.entries) {
        // A recorded app that is still listed under its identifier or its name is passed over with
        // all its folders.
        if (claimed.contains(lowercased(entry.bundleID)) || claimed.contains(lowercased(entry.displayName))) continue;
        for (const auto& text : entry.folders) {
            const auto url = LeftoverOwnerLedger::url(text, homes.home);
            if (!url) continue;
            const auto name = url->filename().string();
            if (isShared(name) || claimed.contains(lowercased(name)) || !isFolder(*url) || isProgramOnPath(name))
                continue;
            // The folder must lie directly in a base folder: "~/.config/Tool" is found as
            // preferences, while "~/.config/Tool/cache" matches no base and is skipped.
            const auto base = std::find_if(std::begin(bases), std::end(bases), [&](const auto& candidate) {
                return standardizedPath(url->parent_path()) == standardizedPath(candidate.first);
            });
            // Two recorded apps may name the same folder. It is reported once, for the entry that
            // comes first in the ledger. The insertion comes last, so a rejected folder is not
            // marked as seen.
            if (base == std::end(bases) || !seen.insert(standardizedPath(*url)).second) continue;
            found.push_back({*url, base->second, entry.displayName, entry.bundleID});
        }
    }
    return found;
}

// Decides from the path alone whether it is a kind of item this code may remove. The rules are
// independent, and one match is enough; a path that fits none is refused.
bool isRemovableItem(const fs::path& url, const Homes& homes) {
    const auto path = standardizedPath(url);
    // This comes before the rules because they compare places and do not look for links on the way
    // there.
    if (!AppUninstallScanPolicy::staysInsideHomeWithoutLinks(path, homes.home)) return false;
    const fs::path item(path);
    const auto parent = item.parent_path();
    const auto name = item.filename().string();
    const auto same = [](const fs::path& a, const fs::path& b) { return standardizedPath(a) == standardizedPath(b); };
    const auto inside = [](const fs::path& a, const fs::path& b) {
        return PathContainment::isInside(standardizedPath(a), standardizedPath(b));
    };

    // A folder that is a link or a user folder holds the user's own files,
    // whatever it is called.
    const auto places = LinuxAppSources::Places::of(PlatformRoots::current());
    // The places are those of this process's own roots, whatever homes are passed in.
    const auto applicationPlaces = LinuxAppSources::applicationPlaces(places);
    const auto isApplicationPlace = [&](const fs::path& folder) {
        return std::any_of(applicationPlaces.begin(), applicationPlaces.end(),
                           [&](const fs::path& place) { return same(place, folder); });
    };
    // The name alone is not enough: the item must be a plain file directly in an application place
    // or in the downloads folder.
    if (LinuxAppSources::isAppImageName(name) && isPlainFile(item) &&
        (isApplicationPlace(parent) || same(parent, places.downloads)))
        return true;
    // The app folders below these two are accepted only while the folder itself is one of the
    // application places.
    for (const auto& folder : {homes.home / ".local/opt", homes.home / "opt"})
        if (same(parent, folder) && isApplicationPlace(folder)) return true;

    // The parent must match exactly, so this covers the data folder of one app as a whole and not
    // single items inside it.
    for (const auto& folder : {homes.home / ".var/app", homes.home / "snap"})
        if (same(parent, folder)) return true;
    if (same(parent, homes.configHome / "autostart") && item.extension() == ".desktop") return true;
    if (inside(item, homes.dataHome / "applications") && item.extension() == ".desktop" && isPlainFile(item))
        return true;
    // Only plain files pass, so a whole icon theme cannot be removed through this rule.
    for (const auto& folder : {homes.dataHome / "icons", homes.dataHome / "pixmaps", homes.home / ".icons"})
        if (inside(item, folder) && isPlainFile(item)) return true;
    // One base can lie directly in another, for instance a cache home set to "~/.config/cache".
    // The comparisons with the four bases keep such a folder from being taken for an app's data.
    for (const auto& base : {homes.configHome, homes.dataHome, homes.cacheHome, homes.stateHome})
        if (same(parent, base) && !isShared(name) && isFolder(item) && !same(item, homes.configHome) &&
            !same(item, homes.dataHome) && !same(item, homes.cacheHome) && !same(item, homes.stateHome))
            return true;
    // Only a program of an application place can be one a desktop entry
    // starts as its app; the entries are read for nothing else.
    struct stat info {};
    // The tests run from cheap to costly, and the walk through the desktop entries comes last.
    // lstat makes a link fail the test for a regular file, and one execute bit of the three is
    // enough.
    return ::lstat(item.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0 &&
           LinuxAppSources::isOwnProgram(item, places) && isProgramOfHomeEntry(item, homes);
}

std::optional<PackageManagerTool> flatpakUninstallTool(const InstalledApp& app) {
    if (!app.linuxInstall || !app.linuxInstall->isFlatpak()) return std::nullopt;
    PackageManagerTool tool;
    tool.manager = PackageManager::flatpak;
    tool.name = app.linuxInstall->package;
    tool.locations = {fs::path(standardizedPath(app.bundleURL))};
    // The tool is returned even when flatpak cannot be run; its executable then stays unset, and a
    // caller has to check it before starting anything.
    if (const auto flatpak = ToolPaths::path("flatpak"); ::access(flatpak.c_str(), X_OK) == 0)
        tool.executable = flatpak;
    // The option must name the installation that holds the app, as the same identifier can be in
    // both. For a user installation of "org.example.Tool" the arguments are "uninstall --user
    // --noninteractive org.example.Tool", and no question waits for an answer.
    tool.arguments = {"uninstall", app.linuxInstall->kind == LinuxInstall::Kind::flatpakSystem ? "--system" : "--user",
                      "--noninteractive", tool.name};
    // flatpak talks to the session bus and the system helper: it keeps this
    // process's environment.
    tool.environment = processEnvironment();
    return tool;
}

std::string ownershipNote(const LinuxInstall& install) {
    using Kind = LinuxInstall::Kind;
    // There is no default branch, so a compiler can warn when a new kind has no text. The return
    // after the switch covers a value outside the list.
    switch (install.kind) {
    case Kind::userFiles:
        // Files in the home have no package manager to mention, so the note is empty.
        return {};
    case Kind::flatpakUser:
    case Kind::flatpakSystem:
        return localized("Installed with Flatpak");
    case Kind::snap:
        return formatLocalized(
            "Installed as the Snap %@. The app stays installed: this removes only the settings and data you tick.",
            {install.package});
    case Kind::systemPackage:
        return formatLocalized(
            "Installed by the system’s package manager (package %@). The app stays installed: this removes only "
            "the settings and data you tick.",
            {install.package});
    case Kind::systemFiles:
        return localized(
            "Installed for all users outside your home folder. The app stays installed: this removes only the "
            "settings and data you tick.");
    }
    return {};
}

}  // namespace vantorel::LinuxApps
