/*
 * Picks the advice for one folder of the disk map by testing its path against several sources in a
 * fixed order, where the first match wins. Command-line tools and Steam games are looked up by
 * exact path, then comes Steam's games folder wherever it sits, then folders known by their place
 * under the home folder, and last the general texts for other users' folders. A folder that none
 * of these recognises gets no hint. The tests compare path text, so a path that isn't in normal
 * form would miss its entry.
 */
#include "Services/EverythingElse/EverythingElseFolderHint.h"

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel {

namespace {

using Hint = EverythingElseFolderHint;

// With equals, the rule covers the folder itself and nothing below it. With prefix, it also covers
// everything that continues the text, so "Pictures/Photos Library" matches "Pictures/Photos
// Library.photoslibrary".
enum class Match { prefix, equals };

struct Rule {
    Match match;
    std::string_view relative;
    std::string_view steps;
    std::string_view bundleID;
    std::string_view title;
};

// Searched from top to bottom, so a narrower rule has to stand above a broader one that would also
// match. The paths are relative to the home folder and have no leading slash. The views point at
// string literals, which live as long as the program.
const Rule rules[] = {
    {Match::prefix, "Library/Application Support/JetBrains/Toolbox",
     "Toolbox keeps every version of each IDE it installed. Remove old versions in Toolbox under Settings.",
     "com.jetbrains.toolbox", "Open Toolbox"},
    {Match::prefix, "Library/Application Support/itch",
     "itch installs games here. Uninstall one from its page in the itch app.", "io.itch.app", "Open itch"},
    {Match::prefix, "Library/Application Support/Steam",
     "Steam's own data. The games are under Other Apps, where each can be uninstalled in Steam.",
     "com.valvesoftware.steam", "Open Steam"},
    {Match::equals, "Library/Mail",
     "Mail keeps a copy of every message and attachment here. Mail > Settings > Accounts lets you download only "
     "recent attachments, and Mailbox > Erase Junk Mail and Erase Deleted Items free space.",
     "com.apple.mail", "Open Mail"},
    {Match::equals, "Library/Messages",
     "Messages keeps the photos and videos from your conversations here. Messages > Settings > General > Keep "
     "messages sets how long they stay.",
     "com.apple.MobileSMS", "Open Messages"},
    {Match::prefix, "Pictures/Photos Library",
     "Your Photos library. With iCloud Photos on, Photos > Settings > iCloud > Optimize Mac Storage keeps full-size "
     "originals in iCloud and smaller copies here.",
     "com.apple.Photos", "Open Photos"},
    {Match::equals, "Movies/TV", "Films and shows downloaded in the TV app. Remove downloads from the Library in TV.",
     "com.apple.TV", "Open TV"},
    {Match::equals, "Music/Music", "Your Music library and downloads. Remove downloads from the Library in Music.",
     "com.apple.Music", "Open Music"},
    {Match::prefix, "Movies/iMovie",
     "iMovie keeps its libraries and rendered projects here. Delete old projects and events in iMovie.",
     "com.apple.iMovieApp", "Open iMovie"},
    {Match::equals, "Music/GarageBand",
     "GarageBand projects and the sounds it downloaded. Remove sound packs in GarageBand under Sound Library.",
     "com.apple.garageband10", "Open GarageBand"},
};

constexpr std::string_view dockerSteps =
    "Docker Desktop keeps its disk image here. It only shrinks from inside Docker: remove unused images and "
    "containers, or lower the disk image size under Settings > Resources.";
constexpr std::string_view modelSteps =
    "The models in here are listed one by one on the Large Files tab, where each can be removed.";
constexpr std::string_view developerSteps = "Xcode's caches, simulators and archives are on the Developer Tools tab.";

// Steps and title are translated here, when a hint is built, so the tables can hold plain
// constants. The bundle identifier is passed on untranslated because it names the app to open.
Hint openApp(std::string_view steps, std::string_view bundleID, std::string_view title) {
    return {localized(steps), Hint::OpenApp{std::string(bundleID), localized(title)}};
}

std::optional<Hint> relativeHint(std::string_view relative) {
    for (const auto& rule : rules) {
        const bool matches =
            rule.match == Match::equals ? relative == rule.relative : relative.starts_with(rule.relative);
        if (matches) return openApp(rule.steps, rule.bundleID, rule.title);
    }
    // These folders are compared whole, so a folder inside them gets no hint from here.
    if (relative == ".docker" || relative == "Library/Containers/com.docker.docker")
        return openApp(dockerSteps, "com.docker.docker", "Open Docker");
    if (relative == ".ollama" || relative == ".lmstudio") return Hint{localized(modelSteps), Hint::ShowInLargeFiles{}};
    // The closing slash means that "Library/Developer/Xcode" matches while "Library/Developer"
    // itself does not.
    if (relative.starts_with("Library/Developer/")) return Hint{localized(developerSteps), Hint::ShowInDevTools{}};
    return std::nullopt;
}

// A Steam uninstall link is only made of an identifier the manifest parser
// accepted (digits); anything else forms no link.
std::optional<std::string> steamUninstallURL(const std::string& appID) {
    // The check for an empty string is needed because find_first_not_of finds nothing wrong in
    // one, which would give a link without an identifier.
    if (appID.empty() || appID.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return "steam://uninstall/" + appID;
}

}  // namespace

// The order of the checks is part of the result. Moving a general one above a specific one changes
// the advice for paths that both recognise.
std::optional<EverythingElseFolderHint> EverythingElseFolderHint::hint(
    const std::string& path, EverythingElseGroup group, const std::filesystem::path& home,
    const std::map<std::string, SteamGame>& steamGames, const std::map<std::string, std::string>& commandLineTools) {
    const auto normalizedHome = OverviewSizedItem::normalized(home.string());
    // The slash at the end keeps a sibling such as "/Users/anabel" from counting as inside
    // "/Users/ana". A home that already ends in a slash doesn't get a second one.
    const auto prefix = normalizedHome.ends_with('/') ? normalizedHome : normalizedHome + "/";
    std::optional<std::string_view> relative;
    // For the home "/Users/ana", the path "/Users/ana/Library/Mail" gives "Library/Mail". The
    // substring is taken from a view and not from the string, since string::substr would return a
    // temporary and leave the view dangling. The result stays valid as long as the caller's path
    // does.
    if (std::string_view(path).starts_with(prefix)) relative = std::string_view(path).substr(prefix.size());

    if (!commandLineTools.empty()) {
        if (const auto tool = commandLineTools.find(path); tool != commandLineTools.end())
            return Hint{formatLocalized("%@ is a command-line tool. The uninstaller lists it under Command-Line Tools "
                                        "with its commands, and can move them all to the Trash.",
                                        {tool->second}),
                        ShowInCommandLineTools{}};
    }
    // This has to come before the test for the games folder below, because a game's own folder
    // usually lies inside steamapps/common and would otherwise get the general text without its
    // name.
    if (!steamGames.empty()) {
        if (const auto game = steamGames.find(path); game != steamGames.end()) {
            Hint hint{formatLocalized("%@ is installed by Steam. Steam asks first, then deletes the game's files "
                                      "permanently, not to the Trash. Only saves synced to Steam Cloud are kept.",
                                      {game->second.name}),
                      std::nullopt};
            // When the identifier forms no link, the hint keeps its text and simply has no action.
            if (auto url = steamUninstallURL(game->second.appID))
                hint.action = OpenURL{std::move(*url), localized("Uninstall in Steam")};
            return hint;
        }
    }
    // Tested on the full path, so a library outside the home folder is recognised too. It must
    // precede the home rules, because the default library also starts with "Library/Application
    // Support/Steam" and would get the text of that rule. The slash after "common" in the second
    // test keeps out names such as "common-old".
    if (path.ends_with("/steamapps/common") || path.find("/steamapps/common/") != std::string::npos)
        return openApp("Steam keeps its installed games here. Uninstall a game from its page in your Steam library.",
                       "com.valvesoftware.steam", "Open Steam");
    if (relative) {
        if (auto found = relativeHint(*relative)) return found;
    }
    // From here on the texts speak about other users, so a folder of another group ends without a
    // hint.
    if (group != EverythingElseGroup::otherUsers) return std::nullopt;
    // The users folder is the one holding the home folder.
    const auto shared =
        OverviewSizedItem::normalized((std::filesystem::path(normalizedHome).parent_path() / "Shared").string());
    // For the home "/Users/ana" the shared folder is "/Users/Shared". It needs its own answer
    // because it belongs to the same group but is nobody's home.
    if (path == shared)
        return Hint{localized("Files every user on this Mac can see. Anything here is yours to tidy in Finder."),
                    std::nullopt};
    return Hint{localized("Another user's home folder. Only that user, or an administrator in System Settings > "
                          "Users & Groups, can remove it."),
                std::nullopt};
}

}  // namespace vantorel
