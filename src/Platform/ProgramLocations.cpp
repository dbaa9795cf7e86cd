/*
 * Maps programs to the places they use, from one static table that joins a program, a kind of
 * place, a Mac path and a Linux path below a base folder. A request for Linux places filters the
 * rows by kind, passes base folders other than home through a guard and joins the row's path, so a
 * base outside the home folder takes its rows out of the answer. Other lookups go from a folder
 * name or desktop id back to the program. Places are returned without a test that they exist; only
 * the updater check looks on disk.
 */
#include "Platform/ProgramLocations.h"

#include <algorithm>
#include <sys/stat.h>

namespace vantorel::ProgramLocations {
namespace {

namespace fs = std::filesystem;

using enum Kind;

// The download folder's place in PlatformRoots::UserFolders::all().
constexpr int downloadFolderIndex = 2;

// One row per place; a program with several Linux spellings has a row for
// each, the first of them carrying its Mac place.
const std::vector<Row>& programLocationRows() {
    // The columns are program, kind, Mac path, base folder and Linux path; an empty Linux path
    // stands for the base folder itself. Results keep the row order, and the name lookups return
    // their first match. For desktopEntry and appDesktopEntry the last column is a desktop id
    // without ".desktop" rather than a path, and the lookups that read them ignore the base. The
    // program names of desktopEntry and geckoCacheRoot rows must agree, as browserLocations()
    // joins the two by name.
    static const std::vector<Row> table{
        // Browsers' caches of the cache home; their profiles live in the config home.
        {"chrome", cacheHomeEntry, "Library/Caches/Google", Base::cacheHome, "google-chrome"},
        {"chrome", cacheHomeEntry, "", Base::cacheHome, "google-chrome-beta"},
        {"chrome", cacheHomeEntry, "", Base::cacheHome, "google-chrome-unstable"},
        {"chromium", cacheHomeEntry, "Library/Caches/Chromium", Base::cacheHome, "chromium"},
        {"microsoft-edge", cacheHomeEntry, "Library/Caches/Microsoft Edge", Base::cacheHome, "microsoft-edge"},
        {"microsoft-edge", cacheHomeEntry, "", Base::cacheHome, "microsoft-edge-beta"},
        {"microsoft-edge", cacheHomeEntry, "", Base::cacheHome, "microsoft-edge-dev"},
        {"brave", cacheHomeEntry, "Library/Caches/BraveSoftware", Base::cacheHome, "BraveSoftware"},
        {"vivaldi", cacheHomeEntry, "Library/Caches/Vivaldi", Base::cacheHome, "vivaldi"},
        {"opera", cacheHomeEntry, "Library/Caches/com.operasoftware.Opera", Base::cacheHome, "opera"},
        {"Mozilla", cacheHomeEntry, "Library/Caches/Mozilla", Base::cacheHome, "mozilla"},
        {"pip", cacheHomeEntry, "Library/Caches/pip", Base::cacheHome, "pip"},
        {"pnpm", cacheHomeEntry, "Library/Caches/pnpm", Base::cacheHome, "pnpm"},
        // The freedesktop thumbnail cache: the counterpart of the system's
        // own file previews, which the Mac keeps out of the user's reach.
        {"thumbnail-cache", cacheHomeEntry, "", Base::cacheHome, "thumbnails"},

        // Chromium-based browsers' data folders: the config half. Chromium
        // puts the cache half at the same relative path below the cache home.
        {"chrome", configHomeAppFolder, "Library/Application Support/Google", Base::configHome, "google-chrome"},
        {"chrome", configHomeAppFolder, "", Base::configHome, "google-chrome-beta"},
        {"chrome", configHomeAppFolder, "", Base::configHome, "google-chrome-unstable"},
        {"chromium", configHomeAppFolder, "Library/Application Support/Chromium", Base::configHome, "chromium"},
        {"microsoft-edge", configHomeAppFolder, "Library/Application Support/Microsoft Edge", Base::configHome,
         "microsoft-edge"},
        {"microsoft-edge", configHomeAppFolder, "", Base::configHome, "microsoft-edge-beta"},
        {"microsoft-edge", configHomeAppFolder, "", Base::configHome, "microsoft-edge-dev"},
        {"brave", configHomeAppFolder, "Library/Application Support/BraveSoftware", Base::configHome, "BraveSoftware"},
        {"vivaldi", configHomeAppFolder, "Library/Application Support/Vivaldi", Base::configHome, "vivaldi"},
        {"opera", configHomeAppFolder, "Library/Application Support/com.operasoftware.Opera", Base::configHome,
         "opera"},

        {"chrome", chromiumUserData, "Library/Application Support/Google/Chrome", Base::configHome, "google-chrome"},
        {"chrome", chromiumUserData, "Library/Application Support/Google/Chrome Beta", Base::configHome,
         "google-chrome-beta"},
        {"chrome", chromiumUserData, "Library/Application Support/Google/Chrome Canary", Base::configHome,
         "google-chrome-unstable"},
        {"chromium", chromiumUserData, "Library/Application Support/Chromium", Base::configHome, "chromium"},
        {"microsoft-edge", chromiumUserData, "Library/Application Support/Microsoft Edge", Base::configHome,
         "microsoft-edge"},
        {"microsoft-edge", chromiumUserData, "Library/Application Support/Microsoft Edge Beta", Base::configHome,
         "microsoft-edge-beta"},
        {"microsoft-edge", chromiumUserData, "Library/Application Support/Microsoft Edge Dev", Base::configHome,
         "microsoft-edge-dev"},
        {"brave", chromiumUserData, "Library/Application Support/BraveSoftware/Brave-Browser", Base::configHome,
         "BraveSoftware/Brave-Browser"},
        {"brave", chromiumUserData, "Library/Application Support/BraveSoftware/Brave-Browser-Beta", Base::configHome,
         "BraveSoftware/Brave-Browser-Beta"},
        {"brave", chromiumUserData, "Library/Application Support/BraveSoftware/Brave-Browser-Nightly", Base::configHome,
         "BraveSoftware/Brave-Browser-Nightly"},
        {"vivaldi", chromiumUserData, "Library/Application Support/Vivaldi", Base::configHome, "vivaldi"},
        {"opera", chromiumUserData, "Library/Application Support/com.operasoftware.Opera", Base::configHome, "opera"},

        {"firefox", geckoCacheRoot, "Library/Caches/Firefox/Profiles", Base::cacheHome, "mozilla/firefox"},

        // Places that may go whole.
        {"Homebrew", allowedPrefix, "Library/Caches/Homebrew", Base::cacheHome, "Homebrew"},
        {"yarn", allowedPrefix, "Library/Caches/Yarn", Base::cacheHome, "yarn"},
        {"deno-cache", allowedPrefix, "Library/Caches/deno", Base::cacheHome, "deno"},
        {"jetbrains", allowedPrefix, "Library/Caches/JetBrains", Base::cacheHome, "JetBrains"},
        {"pnpm-store", allowedPrefix, "Library/pnpm/store", Base::dataHome, "pnpm/store"},
        {"vscode", allowedPrefix, "Library/Application Support/Code/CachedExtensionVSIXs", Base::configHome,
         "Code/CachedExtensionVSIXs"},

        // Never offered: an IDE's settings and local history, downloaded
        // models, and the user's secrets.
        {"jetbrains", protectedPlace, "Library/Application Support/JetBrains", Base::configHome, "JetBrains"},
        {"jetbrains", protectedPlace, "", Base::dataHome, "JetBrains"},
        {"huggingface", protectedPlace, "Library/Caches/huggingface", Base::cacheHome, "huggingface"},

        {"keychain", neverDelete, "Library/Keychains", Base::dataHome, "keyrings"},
        {"keychain", neverDelete, "", Base::dataHome, "kwalletd"},
        {"keychain", neverDelete, "", Base::home, ".ssh"},
        {"keychain", neverDelete, "", Base::home, ".gnupg"},
        {"keychain", neverDelete, "", Base::home, ".pki"},
        {"firefox", neverDelete, "Library/Application Support/Firefox", Base::home, ".mozilla"},
        {"firefox", neverDelete, "", Base::configHome, "mozilla"},
        // Settings: the whole config home stands for the Mac's preferences;
        // the allow rules for app caches inside it are asked first.
        {"preferences", neverDelete, "Library/Preferences", Base::configHome, ""},

        // What the developer scan reports.
        {"homebrew-cache", developerClaim, "Library/Caches/Homebrew", Base::cacheHome, "Homebrew"},
        {"yarn-cache", developerClaim, "Library/Caches/Yarn", Base::cacheHome, "yarn"},
        {"deno-cache", developerClaim, "Library/Caches/deno", Base::cacheHome, "deno"},
        {"pnpm-store", developerClaim, "Library/pnpm/store", Base::dataHome, "pnpm/store"},
        {"vscode", developerClaim, "Library/Application Support/Code/Cache", Base::configHome, "Code/Cache"},
        {"vscode", developerClaim, "Library/Application Support/Code/CachedData", Base::configHome, "Code/CachedData"},
        {"vscode", developerClaim, "Library/Application Support/Code/CachedExtensionVSIXs", Base::configHome,
         "Code/CachedExtensionVSIXs"},
        {"cursor", developerClaim, "Library/Application Support/Cursor/Cache", Base::configHome, "Cursor/Cache"},
        {"cursor", developerClaim, "Library/Application Support/Cursor/CachedData", Base::configHome,
         "Cursor/CachedData"},
        {"electron", developerClaim, "Library/Application Support/Slack/Cache", Base::configHome, "Slack/Cache"},
        {"electron", developerClaim, "Library/Application Support/Slack/Code Cache", Base::configHome,
         "Slack/Code Cache"},
        {"electron", developerClaim, "Library/Application Support/discord/Cache", Base::configHome, "discord/Cache"},
        {"electron", developerClaim, "Library/Application Support/discord/Code Cache", Base::configHome,
         "discord/Code Cache"},
        {"jetbrains", developerClaim, "Library/Caches/JetBrains", Base::cacheHome, "JetBrains"},

        {"chrome", desktopEntry, "", Base::home, "google-chrome"},
        {"chrome", desktopEntry, "", Base::home, "google-chrome-beta"},
        {"chrome", desktopEntry, "", Base::home, "google-chrome-unstable"},
        {"chromium", desktopEntry, "", Base::home, "chromium"},
        {"microsoft-edge", desktopEntry, "", Base::home, "microsoft-edge"},
        {"microsoft-edge", desktopEntry, "", Base::home, "microsoft-edge-beta"},
        {"microsoft-edge", desktopEntry, "", Base::home, "microsoft-edge-dev"},
        {"brave", desktopEntry, "", Base::home, "brave-browser"},
        {"brave", desktopEntry, "", Base::home, "brave-browser-beta"},
        {"brave", desktopEntry, "", Base::home, "brave-browser-nightly"},
        {"vivaldi", desktopEntry, "", Base::home, "vivaldi-stable"},
        {"opera", desktopEntry, "", Base::home, "opera"},
        {"firefox", desktopEntry, "", Base::home, "firefox"},
        {"firefox", desktopEntry, "", Base::home, "firefox-esr"},

        // Apps the disk map offers to open, by the identifier it knows them by.
        {"com.valvesoftware.steam", appDesktopEntry, "", Base::home, "steam"},
        {"com.valvesoftware.steam", appDesktopEntry, "", Base::home, "com.valvesoftware.Steam"},
        {"com.jetbrains.toolbox", appDesktopEntry, "", Base::home, "jetbrains-toolbox"},
        {"io.itch.app", appDesktopEntry, "", Base::home, "io.itch.itch"},
        {"io.itch.app", appDesktopEntry, "", Base::home, "itch"},
        {"com.docker.docker", appDesktopEntry, "", Base::home, "docker-desktop"},
    };
    return table;
}

// Compares text after folding "." and "..", without following links. The character after the root
// must be a slash, so "/h/.cache2" is not inside "/h/.cache"; "/" already ends in one and needs
// its own case. An empty root counts as holding every absolute path, because the character
// compared is then the leading slash.
bool programLocationIsSameOrInside(const fs::path& path, const fs::path& root) {
    const auto p = path.lexically_normal().native();
    auto r = root.lexically_normal().native();
    while (r.size() > 1 && r.ends_with('/')) r.pop_back();
    return p == r || (p.starts_with(r) && p.size() > r.size() && (r == "/" || p[r.size()] == '/'));
}

// Plain comparison would miss a trailing slash: "/h/a/" counts as inside "/h/a", and the reverse
// test is what tells it from "/h/a/b".
bool programLocationIsSame(const fs::path& a, const fs::path& b) {
    return programLocationIsSameOrInside(a, b) && programLocationIsSameOrInside(b, a);
}

// Strictly inside the home folder, and not the Trash nor inside any user
// folder; a user folder (`selfIndex` in the list) only may not lie inside
// or be another one.
bool passesProgramLocationGuard(const fs::path& folder, const PlatformRoots& roots, int selfIndex) {
    if (folder.empty() || !folder.is_absolute()) return false;
    if (!programLocationIsSameOrInside(folder, roots.home) || programLocationIsSame(folder, roots.home)) return false;
    // Every absolute folder counts as inside an empty root, so without the empty test an unset
    // Trash would refuse them all.
    if (!roots.homeTrash.empty() && programLocationIsSameOrInside(folder, roots.homeTrash)) return false;
    const auto userFolders = roots.userFolders.all();
    for (int index = 0; index < static_cast<int>(userFolders.size()); ++index) {
        // With -1 nothing is skipped, as base folders need; a user folder passes its own index,
        // since it would otherwise be found inside itself.
        if (index == selfIndex) continue;
        if (programLocationIsSameOrInside(folder, userFolders[static_cast<size_t>(index)])) return false;
    }
    return true;
}

const fs::path& programLocationBasePath(Base base, const PlatformRoots& roots) {
    switch (base) {
    case Base::home:
        return roots.home;
    case Base::cacheHome:
        return roots.cacheHome;
    case Base::configHome:
        return roots.configHome;
    case Base::dataHome:
        return roots.dataHome;
    case Base::stateHome:
        return roots.stateHome;
    }
    return roots.home;
}

}  // namespace

const std::vector<Row>& rows() {
    return programLocationRows();
}

// Mac places without a Linux counterpart; none of them stands in the table's Mac column.
const std::vector<std::string_view>& noneHere() {
    static const std::vector<std::string_view> places{
        "Library/Logs",                       // the system journal holds them
        "Library/Logs/DiagnosticReports",     // core dumps are the system's
        "Library/Application Support/Adobe",  // no Linux release
        "Library/Group Containers",           // Telegram's media
        "Library/Containers",                 // Flatpak's "~/.var/app" is read by rules of its own, not rows
        "Library/Caches/com.spotify.client",  // offline music not told apart yet
        "Applications",                       // installers and bundled frameworks
    };
    return places;
}

std::optional<fs::path> guardedBase(Base base, const PlatformRoots& roots) {
    const auto& folder = programLocationBasePath(base, roots);
    // The guard refuses the home folder itself, so home has to return before it.
    if (base == Base::home) return folder;
    // With home "/home/u", a cache home of "/mnt/cache" is refused as outside,
    // "/home/u/Downloads/cache" as inside a user folder and "/home/u" as the home folder itself;
    // "/home/u/.cache" passes.
    if (!passesProgramLocationGuard(folder, roots, -1)) return std::nullopt;
    return folder;
}

std::vector<fs::path> guardedUserFolders(const PlatformRoots& roots) {
    std::vector<fs::path> folders;
    const auto all = roots.userFolders.all();
    for (int index = 0; index < static_cast<int>(all.size()); ++index) {
        const auto& folder = all[static_cast<size_t>(index)];
        // A user folder nested in another drops out and the outer one stays: with music at
        // "/home/u/Documents/Music", Documents is kept. Two set to the same path both drop out,
        // since each counts as inside the other.
        if (!passesProgramLocationGuard(folder, roots, index)) continue;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    return folders;
}

std::optional<fs::path> guardedDownloadFolder(const PlatformRoots& roots) {
    const auto& folder = roots.userFolders.download;
    // The index has to match the order in all(): desktop 0, documents 1, download 2. With a wrong
    // one the folder would be compared with itself and refused.
    if (!passesProgramLocationGuard(folder, roots, downloadFolderIndex)) return std::nullopt;
    return folder;
}

// Gives one entry per row, so a program can appear several times: chrome has three under
// cacheHomeEntry.
std::vector<Place> linuxPlaces(Kind kind, const PlatformRoots& roots) {
    std::vector<Place> places;
    for (const auto& row : rows()) {
        if (row.kind != kind) continue;
        const auto base = guardedBase(row.base, roots);
        // A refused base drops this row alone; rows on other bases still count.
        if (!base) continue;
        // Joining an empty path would add a trailing slash, so the base is used as it is: the
        // preferences row gives "/home/u/.config", not "/home/u/.config/".
        places.push_back({std::string(row.program), row.linux.empty() ? *base : *base / row.linux});
    }
    return places;
}

std::vector<fs::path> linuxPaths(Kind kind, const PlatformRoots& roots) {
    std::vector<fs::path> paths;
    // The vector from linuxPlaces() is a temporary that lives until the loop ends, so its paths
    // can be moved out.
    for (auto& place : linuxPlaces(kind, roots)) paths.push_back(std::move(place.path));
    return paths;
}

// The whole entry name must match, case included: "google-chrome-beta" gives "chrome", while a
// name without a cacheHomeEntry row gives none.
std::optional<std::string> cacheHomeExplanation(std::string_view entryName) {
    for (const auto& row : rows())
        if (row.kind == cacheHomeEntry && row.linux == entryName) return std::string(row.program);
    return std::nullopt;
}

bool isElectronUpdaterEntry(const fs::path& entry) {
    const auto name = entry.filename().string();
    // "-updater" alone has nothing before the suffix and is refused; "foo-updater" goes on to the
    // test on disk.
    if (!name.ends_with("-updater") || name.size() <= std::string_view("-updater").size()) return false;
    struct stat status {};
    // lstat does not follow links, so a `pending` of whatever type counts, even a link whose
    // target is missing.
    return ::lstat((entry / "pending").c_str(), &status) == 0;
}

// Unlike cacheHomeExplanation() this has an answer for each name: "BraveSoftware" gives "brave",
// and an unlisted folder gets its own name back.
std::string configHomeExplanation(std::string_view folderName) {
    for (const auto& row : rows())
        if (row.kind == configHomeAppFolder && row.linux == folderName) return std::string(row.program);
    return std::string(folderName);
}

// The flag picks the layout, not the platform built for, so both can be asked for on one machine.
// The lists are static, which keeps the returned reference valid.
const std::vector<std::string>& chromiumCrashReportFolders(bool linuxLayout) {
    static const std::vector<std::string> mac{"Crashpad/completed"};
    static const std::vector<std::string> linux{"Crash Reports/completed"};
    return linuxLayout ? linux : mac;
}

std::optional<std::string> browserOfDesktopEntry(std::string_view desktopFileID) {
    // The id may come with or without its suffix: "firefox-esr.desktop" and "firefox-esr" both
    // give "firefox". Shortening the view does not touch the caller's text.
    if (desktopFileID.ends_with(".desktop")) desktopFileID.remove_suffix(std::string_view(".desktop").size());
    for (const auto& row : rows())
        if (row.kind == desktopEntry && row.linux == desktopFileID) return std::string(row.program);
    return std::nullopt;
}

// Gives the file names in table order: for "com.valvesoftware.steam" these are "steam.desktop" and
// "com.valvesoftware.Steam.desktop". An unknown identifier gives an empty list, and the match
// respects case.
std::vector<std::string> appDesktopEntries(std::string_view identifier) {
    std::vector<std::string> names;
    for (const auto& row : rows())
        if (row.kind == appDesktopEntry && row.program == identifier)
            names.push_back(std::string(row.linux) + ".desktop");
    return names;
}

// Finds the program by desktop id, then collects its folders by two routes. Chromium browsers go
// by the exact id, because one program has several channels: "brave-browser" and
// "brave-browser-beta" are both "brave" but keep separate data. Gecko browsers go by program name.
// A new Chromium channel needs a desktopEntry row, a chromiumUserData row and a line in
// dataFolders: without the first the id is unknown, without either of the others its Chromium
// lists stay empty.
std::optional<BrowserLocations> browserLocations(std::string_view desktopFileID, const PlatformRoots& roots) {
    // Stripped here as well, because the comparison with dataFolders below needs the bare id.
    if (desktopFileID.ends_with(".desktop")) desktopFileID.remove_suffix(std::string_view(".desktop").size());
    // Each Chromium browser's desktop id with its data folder; a Gecko
    // browser has none and reads the program's cache root instead.
    static const std::pair<std::string_view, std::string_view> dataFolders[] = {
        {"google-chrome", "google-chrome"},
        {"google-chrome-beta", "google-chrome-beta"},
        {"google-chrome-unstable", "google-chrome-unstable"},
        {"chromium", "chromium"},
        {"microsoft-edge", "microsoft-edge"},
        {"microsoft-edge-beta", "microsoft-edge-beta"},
        {"microsoft-edge-dev", "microsoft-edge-dev"},
        {"brave-browser", "BraveSoftware/Brave-Browser"},
        {"brave-browser-beta", "BraveSoftware/Brave-Browser-Beta"},
        {"brave-browser-nightly", "BraveSoftware/Brave-Browser-Nightly"},
        {"vivaldi-stable", "vivaldi"},
        {"opera", "opera"},
    };
    auto program = browserOfDesktopEntry(desktopFileID);
    if (!program) return std::nullopt;
    BrowserLocations locations{std::move(*program), {}, {}, {}};
    // The two bases are guarded separately, so a refused cache home still leaves the data folders
    // in the answer, and the two lists may differ in length.
    const auto configHome = guardedBase(Base::configHome, roots);
    const auto cacheHome = guardedBase(Base::cacheHome, roots);
    for (const auto& [id, folder] : dataFolders) {
        if (id != desktopFileID) continue;
        for (const auto& row : rows())
            if (row.kind == chromiumUserData && row.linux == folder) {
                // With home "/home/u" and default bases, "brave-browser-beta" gives
                // "/home/u/.config/BraveSoftware/Brave-Browser-Beta" here and the same relative
                // path below "/home/u/.cache" in the next list.
                if (configHome) locations.chromiumUserData.push_back(*configHome / folder);
                if (cacheHome) locations.chromiumCacheHalf.push_back(*cacheHome / folder);
            }
    }
    // Matched by program, so "firefox" and "firefox-esr" share "mozilla/firefox" below the cache
    // home; the Chromium programs have no geckoCacheRoot row and get an empty list.
    for (const auto& place : linuxPlaces(geckoCacheRoot, roots))
        if (place.program == locations.program) locations.geckoProfileRoots.push_back(place.path);
    return locations;
}

// Hangs directly from the home folder, which guardedBase() does not check either, so there is no
// case of none.
fs::path flatpakAppsFolder(const PlatformRoots& roots) {
    return roots.home / ".var/app";
}

}  // namespace vantorel::ProgramLocations
