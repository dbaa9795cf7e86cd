#include "Platform/LinuxAppSources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <map>
#include <set>
#include <string_view>

#include "Platform/DesktopEntries.h"
#include "Platform/FileBytes.h"

namespace vantorel::LinuxAppSources {
namespace {

namespace fs = std::filesystem;

// AppStream files are tens of kilobytes; a huge one is not read.
constexpr std::uintmax_t maximumAppStreamBytes = 4 * 1024 * 1024;
// A deployment's metadata is a few lines of key file.
constexpr std::uintmax_t maximumMetadataBytes = 256 * 1024;

// Programs that start another program: an entry that runs one of these
// names the launcher, not the application, so it is not listed by program.
constexpr std::array<std::string_view, 16> launcherPrograms{
    "env",        "sh",  "bash",    "dash",   "zsh",  "flatpak", "snap", "xdg-open",
    "gtk-launch", "gio", "python3", "python", "perl", "java",    "wine", "kioclient5",
};

bool isFolder(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isPlainFile(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Strictly below the folder, compared component by component.
bool isInside(const fs::path& path, const fs::path& folder) {
    const auto& p = path.native();
    const auto& f = folder.native();
    if (f.empty() || p.size() <= f.size() || p.compare(0, f.size(), f) != 0) return false;
    return f.back() == '/' || p[f.size()] == '/';
}

std::vector<fs::path> entriesOf(const fs::path& folder) {
    std::vector<fs::path> items;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().native().front() != '.') items.push_back(it->path());
    std::sort(items.begin(), items.end());
    return items;
}

bool isLauncher(const fs::path& program) {
    const auto name = program.filename().string();
    return std::find(launcherPrograms.begin(), launcherPrograms.end(), name) != launcherPrograms.end();
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// What a desktop entry tells of the app it starts.
// (Taken by value: the listing's last pass hands each entry over whole.)
void adoptEntry(App& app, DesktopEntries::Entry entry) {
    if (app.desktopEntries.empty()) {
        if (app.identifier.empty()) app.identifier = std::move(entry.id);
        app.name = std::move(entry.name);
        app.icon = std::move(entry.icon);
        if (app.version.empty()) app.version = std::move(entry.version);
    }
    app.desktopEntries.push_back(std::move(entry.file));
}

// A Flatpak's version: its AppStream file's newest release, the first
// listed. Flatpak keeps no version of its own beside it.
std::string flatpakVersion(const fs::path& folder, const std::string& id) {
    const auto files = folder / "current/active/files/share";
    for (const auto& file : {files / "metainfo" / (id + ".metainfo.xml"), files / "metainfo" / (id + ".appdata.xml"),
                             files / "appdata" / (id + ".appdata.xml")})
        if (const auto xml = readRegularFileBytes(file.string(), maximumAppStreamBytes))
            return appStreamReleaseVersion(*xml);
    return {};
}

App flatpakApp(const fs::path& folder, bool system, const std::vector<DesktopEntries::Entry>& entries) {
    App app;
    app.source = Source::flatpak;
    app.identifier = folder.filename().string();
    app.location = folder;
    app.systemInstallation = system;
    for (const auto& entry : entries)
        if (entry.flatpak == app.identifier) adoptEntry(app, entry);
    app.version = flatpakVersion(folder, app.identifier);
    return app;
}

// Flatpaks no listed entry starts take their name and icon from the entry
// they export, read all at once; the id names one still without.
void nameFromExports(std::vector<App>& flatpaks) {
    std::vector<std::pair<fs::path, std::string>> exported;
    std::vector<App*> reading;
    for (auto& app : flatpaks)
        if (app.desktopEntries.empty()) {
            exported.emplace_back(
                app.location / "current/active/export/share/applications" / (app.identifier + ".desktop"),
                app.identifier);
            reading.push_back(&app);
        }
    auto entries = DesktopEntries::readEach(std::move(exported));
    for (std::size_t k = 0; k < reading.size(); ++k)
        if (entries[k]) {
            reading[k]->name = std::move(entries[k]->name);
            reading[k]->icon = std::move(entries[k]->icon);
        }
    for (auto& app : flatpaks)
        if (app.name.empty()) app.name = app.identifier;
}

bool snapdIsPresent(const Places& places) {
    return isFolder(places.snapd) && isFolder(places.snaps);
}

// A Snap counts as an application when it brings a desktop entry; bases,
// runtimes and themes bring none.
std::optional<App> snapApp(const fs::path& folder, const std::vector<DesktopEntries::Entry>& entries) {
    App app;
    app.source = Source::snap;
    app.identifier = folder.filename().string();
    app.location = folder;
    for (const auto& entry : entries)
        if (entry.snap == app.identifier) adoptEntry(app, entry);
    if (app.desktopEntries.empty()) {
        for (const auto& file : entriesOf(folder / "current/meta/gui"))
            if (file.extension() == ".desktop")
                if (const auto entry = DesktopEntries::readAny(file, app.identifier)) {
                    app.name = entry->name;
                    app.icon = entry->icon;
                    break;
                }
        if (app.name.empty()) return std::nullopt;
    }
    return app;
}

bool isSameOrInside(const fs::path& path, const fs::path& folder) {
    return path == folder || isInside(path, folder);
}

bool isInUserFolder(const fs::path& path, const Places& places) {
    return std::any_of(places.userFolders.begin(), places.userFolders.end(), [&](const fs::path& folder) {
        return !folder.empty() && (isSameOrInside(path, folder) || isSameOrInside(folder, path));
    });
}

// "a/./b", "a/../b", "a//b" and a relative path do not say plainly where
// they lead: no claim rests on one.
bool isPlainAbsolute(const fs::path& path) {
    if (!path.is_absolute() || path.native().find("//") != std::string::npos) return false;
    return std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == "." || part == ".."; });
}

// Some part of `path` below `folder` (the path itself included) is a link.
bool passesLinkBelow(const fs::path& path, const fs::path& folder) {
    fs::path walked = folder;
    for (const auto& part : path.lexically_relative(folder)) {
        walked /= part;
        struct stat info {};
        if (::lstat(walked.c_str(), &info) != 0) return false;
        if (S_ISLNK(info.st_mode)) return true;
    }
    return false;
}

}  // namespace

Places Places::of(const PlatformRoots& roots) {
    return {roots.home,  roots.dataHome, roots.dataDirs, roots.userFolders.download, roots.flatpakSystem,
            roots.snaps, roots.snapd,    roots.opt,      roots.userFolders.named()};
}

std::vector<fs::path> desktopEntryFolders(const Places& places) {
    std::vector<fs::path> folders{places.dataHome / "applications"};
    for (const auto& folder : places.dataDirs) folders.push_back(folder / "applications");
    return folders;
}

std::vector<fs::path> flatpakAppFolders(const Places& places) {
    return {places.dataHome / "flatpak/app", places.flatpakSystem / "app"};
}

std::vector<fs::path> appImageFolders(const Places& places) {
    std::vector<fs::path> folders{places.home / "Applications", places.downloads, places.home / ".local/bin",
                                  places.home / "bin", places.opt};
    std::vector<fs::path> unique;
    for (auto& folder : folders)
        if (std::find(unique.begin(), unique.end(), folder) == unique.end()) unique.push_back(std::move(folder));
    return unique;
}

std::vector<fs::path> homeInstallFolders(const Places& places) {
    return {places.home / ".local/opt", places.home / "opt"};
}

std::vector<fs::path> applicationPlaces(const Places& places) {
    std::vector<fs::path> found;
    auto candidates = appImageFolders(places);
    for (const auto& folder : homeInstallFolders(places)) candidates.push_back(folder);
    for (const auto& folder : candidates)
        if (isInside(folder, places.home) && isFolder(folder) && !isInUserFolder(folder, places) &&
            std::find(found.begin(), found.end(), folder) == found.end())
            found.push_back(folder);
    return found;
}

bool isOwnProgram(const fs::path& program, const Places& places) {
    if (!isPlainAbsolute(program)) return false;
    if (!places.downloads.empty() && program.parent_path() == places.downloads)
        return isAppImageName(program.filename().string()) && isPlainFile(program);
    const auto own = applicationPlaces(places);
    const auto holder =
        std::find_if(own.begin(), own.end(), [&](const fs::path& place) { return isInside(program, place); });
    if (holder == own.end() || isInUserFolder(program, places)) return false;
    if (!passesLinkBelow(program, *holder)) return true;
    // A link may lead from one application place to another, never out of them.
    std::error_code error;
    const auto target = fs::canonical(program, error);
    return !error && !isInUserFolder(target, places) && std::any_of(own.begin(), own.end(), [&](const fs::path& place) {
        const auto real = fs::canonical(place, error);
        return !error && isInside(target, real);
    });
}

std::vector<fs::path> applicationFolders(const Places& places) {
    std::vector<fs::path> folders;
    for (auto list :
         {desktopEntryFolders(places), flatpakAppFolders(places), appImageFolders(places), homeInstallFolders(places)})
        folders.insert(folders.end(), list.begin(), list.end());
    return folders;
}

// Flatpak deploys runtimes and applications in the same shape, and only an
// application's metadata holds the "[Application]" group. A runtime, or a
// folder with no deployment, under an "app" folder is no installed app:
// listing it would offer its files and its id's data as an app's.
bool isFlatpakApplication(const fs::path& folder) {
    const auto metadata = readRegularFileBytes((folder / "current/active/metadata").string(), maximumMetadataBytes);
    if (!metadata) return false;
    std::string_view rest = *metadata;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        if (line == "[Application]") return true;
    }
    return false;
}

std::string appStreamReleaseVersion(std::string_view xml) {
    for (std::size_t at = 0; (at = xml.find('<', at)) != std::string_view::npos;) {
        if (xml.substr(at, 4) == "<!--") {
            at = xml.find("-->", at);
            if (at == std::string_view::npos) break;
            continue;
        }
        constexpr std::string_view release = "<release";
        const auto after = at + release.size();
        const auto end = xml.find('>', at);
        if (end == std::string_view::npos) break;
        if (xml.substr(at, release.size()) != release || after >= xml.size() ||
            !(std::isspace(static_cast<unsigned char>(xml[after])) || xml[after] == '/' || xml[after] == '>')) {
            at = end;
            continue;
        }
        const auto tag = xml.substr(after, end - after);
        for (std::size_t name = 0; (name = tag.find("version", name)) != std::string_view::npos; name += 7) {
            // "version" as a whole attribute name, not the end of "xml:version" or "versions".
            if (name == 0 || !std::isspace(static_cast<unsigned char>(tag[name - 1]))) continue;
            auto k = name + 7;
            while (k < tag.size() && std::isspace(static_cast<unsigned char>(tag[k]))) ++k;
            if (k == tag.size() || tag[k] != '=') continue;
            ++k;
            while (k < tag.size() && std::isspace(static_cast<unsigned char>(tag[k]))) ++k;
            if (k == tag.size() || (tag[k] != '"' && tag[k] != '\'')) continue;
            const auto close = tag.find(tag[k], k + 1);
            if (close == std::string_view::npos) break;
            return std::string(tag.substr(k + 1, close - k - 1));
        }
        at = end;
    }
    return {};
}

bool isAppImageName(const std::string& fileName) {
    return fileName.size() > 9 && lowered(fileName.substr(fileName.size() - 9)) == ".appimage";
}

std::pair<std::string, std::string> appImageNameAndVersion(const std::string& fileName) {
    std::string stem = isAppImageName(fileName) ? fileName.substr(0, fileName.size() - 9) : fileName;
    // The architecture closes most names: "-x86_64", "_aarch64".
    for (const std::string_view arch : {"x86_64", "amd64", "aarch64", "arm64", "i686", "armhf"})
        if (stem.size() > arch.size() + 1 && stem.ends_with(arch) &&
            (stem[stem.size() - arch.size() - 1] == '-' || stem[stem.size() - arch.size() - 1] == '_')) {
            stem.resize(stem.size() - arch.size() - 1);
            break;
        }
    // The version starts at the first "-" or "_" followed by a digit (or "v" and a digit).
    for (size_t at = 1; at + 1 < stem.size(); ++at) {
        if (stem[at] != '-' && stem[at] != '_') continue;
        size_t digit = at + 1;
        if ((stem[digit] == 'v' || stem[digit] == 'V') && digit + 1 < stem.size()) ++digit;
        if (std::isdigit(static_cast<unsigned char>(stem[digit]))) return {stem.substr(0, at), stem.substr(digit)};
    }
    return {stem, ""};
}

std::vector<App> list(const Places& places, std::vector<DesktopEntries::Entry>* every) {
    std::vector<DesktopEntries::Entry> entries;
    std::vector<DesktopEntries::Entry> shadowed;
    auto read = DesktopEntries::allWithShadowed(desktopEntryFolders(places));
    if (every) *every = read;
    for (auto& entry : read) (entry.shadowed ? shadowed : entries).push_back(std::move(entry));
    std::vector<App> apps;
    apps.reserve(entries.size());

    const auto flatpakFolders = flatpakAppFolders(places);
    for (size_t k = 0; k < flatpakFolders.size(); ++k)
        for (const auto& folder : entriesOf(flatpakFolders[k]))
            if (isFolder(folder) && isFlatpakApplication(folder)) apps.push_back(flatpakApp(folder, k == 1, entries));
    nameFromExports(apps);

    if (snapdIsPresent(places))
        for (const auto& folder : entriesOf(places.snaps))
            if (isFolder(folder))
                if (auto app = snapApp(folder, entries)) apps.push_back(std::move(*app));

    // AppImages and home installs take the shown entries that start them.
    // A folder of the home that is a link or a user folder holds the
    // user's files, not apps; the download folder holds AppImages all the same.
    const auto own = applicationPlaces(places);
    const auto holdsApps = [&](const fs::path& folder) {
        return !isInside(folder, places.home) || folder == places.downloads ||
               std::find(own.begin(), own.end(), folder) != own.end();
    };
    std::vector<App> ownFiles;
    for (const auto& folder : appImageFolders(places)) {
        if (!holdsApps(folder)) continue;
        for (const auto& file : entriesOf(folder)) {
            if (!isAppImageName(file.filename().string()) || !isPlainFile(file)) continue;
            App app;
            app.source = Source::appImage;
            app.location = file;
            app.program = file;
            std::tie(app.name, app.version) = appImageNameAndVersion(file.filename().string());
            ownFiles.push_back(std::move(app));
        }
    }
    for (const auto& folder : homeInstallFolders(places)) {
        if (!holdsApps(folder)) continue;
        for (const auto& item : entriesOf(folder)) {
            if (!isFolder(item)) continue;
            App app;
            app.source = Source::homeInstall;
            app.location = item;
            app.name = item.filename().string();
            ownFiles.push_back(std::move(app));
        }
    }

    std::set<std::string> claimedEntries;
    for (auto& app : ownFiles) {
        const auto fallbackName = app.name;
        const auto fallbackVersion = app.version;
        app.name.clear();
        app.version.clear();
        for (const auto& entry : entries) {
            if (!entry.program || !entry.flatpak.empty() || !entry.snap.empty() || !entry.target.empty() ||
                !isPlainAbsolute(*entry.program))
                continue;
            const bool starts = app.source == Source::appImage ? *entry.program == app.location
                                                               : isInside(*entry.program, app.location);
            if (!starts) continue;
            if (app.desktopEntries.empty() && app.source == Source::homeInstall) app.program = entry.program;
            adoptEntry(app, entry);
            claimedEntries.insert(entry.file.native());
        }
        if (app.name.empty()) app.name = fallbackName;
        if (app.version.empty()) app.version = fallbackVersion;
        apps.push_back(std::move(app));
    }

    // The other shown entries, one app per program: the first entry without
    // a target of its own names it. An entry with a target, or one whose
    // program in the home is no app of its own, is a launcher by itself.
    const auto isLauncherEntry = [&](const DesktopEntries::Entry& entry) {
        if (!entry.target.empty() || !isPlainAbsolute(*entry.program)) return true;
        return isSameOrInside(*entry.program, places.home) && !isOwnProgram(*entry.program, places);
    };
    std::map<std::string, size_t> byProgram;
    const auto addEntry = [&](DesktopEntries::Entry&& entry) {
        if (!entry.shown || !entry.program || !entry.flatpak.empty() || !entry.snap.empty()) return;
        if (claimedEntries.contains(entry.file.native()) || isLauncher(*entry.program)) return;
        if (isLauncherEntry(entry)) {
            App app;
            app.source = Source::launcher;
            app.location = entry.file;
            app.program = entry.program;
            adoptEntry(app, std::move(entry));
            apps.push_back(std::move(app));
            return;
        }
        if (const auto known = byProgram.find(entry.program->native()); known != byProgram.end()) {
            apps[known->second].desktopEntries.push_back(std::move(entry.file));
            return;
        }
        App app;
        app.source = Source::desktopEntry;
        app.location = *entry.program;
        app.program = std::move(entry.program);
        adoptEntry(app, std::move(entry));
        byProgram.emplace(app.location.native(), apps.size());
        apps.push_back(std::move(app));
    };
    // A hidden copy still counts where the entry hiding it is shown and
    // starts another program that no listed app already is: a user's entry
    // for a copy of their own leaves the packaged app installed. An entry
    // that deletes its id ("Hidden") hides it for good.
    std::map<std::string, std::optional<fs::path>> hidingPrograms;
    for (const auto& entry : entries)
        if (entry.shown) hidingPrograms.emplace(entry.id, entry.program);
    for (auto& entry : entries) addEntry(std::move(entry));
    for (auto& entry : shadowed) {
        const auto hiding = hidingPrograms.find(entry.id);
        if (hiding == hidingPrograms.end() || !entry.program || hiding->second == entry.program ||
            byProgram.contains(entry.program->native()) || isInside(entry.file, places.home))
            continue;
        addEntry(std::move(entry));
    }
    return apps;
}

}  // namespace vantorel::LinuxAppSources
