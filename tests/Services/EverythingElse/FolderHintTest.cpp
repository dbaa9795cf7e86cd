/*
 * Checks which advice a folder path gets and how Steam's text files are read. A hint always has
 * steps to read in these tests but may lack an action, so the helpers ask about the two
 * separately. The answer depends on the path below the home folder, on the group, and on lookup
 * maps of games and command line tools keyed by full path, with tools ahead of games and games
 * ahead of the plain path rules. The Steam tests feed text straight to the parsers: one yields
 * library roots, the other a game record of the kind the hints look up.
 */
#include <gtest/gtest.h>

#include "Services/EverythingElse/EverythingElseFolderHint.h"
#include "Services/EverythingElse/SteamLibrary.h"

namespace vantorel {
namespace {

using Hint = EverythingElseFolderHint;
using Group = EverythingElseGroup;

// The path rules are relative to this folder, so the absolute paths in the tests have to start
// with it.
const std::filesystem::path home = "/Users/tester";

// The hint's action; a missing hint or action fails the test.
Hint::Action actionFor(const std::string& path, Group group = Group::appData,
                       const std::map<std::string, SteamGame>& games = {},
                       const std::map<std::string, std::string>& tools = {}) {
    const auto hint = Hint::hint(path, group, home, games, tools);
    if (!hint || !hint->action) {
        // ADD_FAILURE records the failure and goes on, whereas the ASSERT macros return without a
        // value and cannot be used in a function that returns one. The value returned next is a
        // filler: even a test that expects ShowInDevTools has already failed here.
        ADD_FAILURE() << "no action for " << path;
        return Hint::ShowInDevTools{};
    }
    return *hint->action;
}

// True also for a hint that has steps but no action, which actionFor would report as a failure.
bool hasHint(const std::string& path, Group group = Group::appData) {
    return Hint::hint(path, group, home, {}, {}).has_value();
}

TEST(EverythingElseFolderHint, PathRulesMatchExactlyOrByPrefixAsEachRuleSays) {
    struct Case {
        std::string relative;
        std::optional<std::string> bundleID;  // none: no openApp hint
    };
    // Mail and TV match exactly, so the folders inside them get nothing. Photos matches by the
    // start and the end of the name, so "Photos Library 2" counts too.
    const Case cases[] = {
        {"Library/Mail", "com.apple.mail"},
        {"Library/Mail/V10", std::nullopt},
        {"Library/Messages", "com.apple.MobileSMS"},
        {"Pictures/Photos Library.photoslibrary", "com.apple.Photos"},
        {"Pictures/Photos Library 2.photoslibrary", "com.apple.Photos"},
        {"Movies/TV", "com.apple.TV"},
        {"Movies/TV/Media", std::nullopt},
        {"Movies/iMovie Library.imovielibrary", "com.apple.iMovieApp"},
        {"Music/Music", "com.apple.Music"},
        {"Music/GarageBand", "com.apple.garageband10"},
        {"Library/Application Support/JetBrains/Toolbox/apps", "com.jetbrains.toolbox"},
        {"Library/Application Support/itch/apps", "io.itch.app"},
        {"Library/Application Support/Steam", "com.valvesoftware.steam"},
        {".docker", "com.docker.docker"},
        {"Library/Containers/com.docker.docker", "com.docker.docker"},
        {"Documents/Notes", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case is asked for as a documents folder, so these rules hold without a group that
        // fits the app.
        const auto hint = Hint::hint(home.string() + "/" + c.relative, Group::documents, home, {}, {});
        // Null if there is no hint, no action, or an action of another kind, so one check covers
        // all three.
        const auto* app = hint && hint->action ? std::get_if<Hint::OpenApp>(&*hint->action) : nullptr;
        if (c.bundleID) {
            // Has to be the fatal form, since the lines after it dereference app and hint.
            ASSERT_TRUE(app) << c.relative;
            EXPECT_EQ(app->bundleID, *c.bundleID) << c.relative;
            EXPECT_FALSE(hint->steps.empty());
        } else {
            // Stricter than the absence of an app to open: no hint of any kind may come back.
            EXPECT_FALSE(hint) << c.relative;
        }
    }
}

TEST(EverythingElseFolderHint, DeveloperAndModelFoldersLeadToOtherTabs) {
    // The Developer folder itself has no hint; the rule begins with the folders in it.
    EXPECT_FALSE(hasHint("/Users/tester/Library/Developer", Group::developer));
    EXPECT_EQ(actionFor("/Users/tester/Library/Developer/Xcode", Group::developer),
              Hint::Action{Hint::ShowInDevTools{}});
    EXPECT_EQ(actionFor("/Users/tester/.ollama", Group::developer), Hint::Action{Hint::ShowInLargeFiles{}});
    // The home folder itself has no relative path, so no path rule applies.
    EXPECT_FALSE(hasHint("/Users/tester", Group::documents));
}

TEST(EverythingElseFolderHint, ToolsComeBeforeGamesAndGamesBeforeTheLibraryHint) {
    const std::string common = "/Users/tester/Library/Application Support/Steam/steamapps/common";
    const std::string game = common + "/Portal";
    const std::map<std::string, SteamGame> games{{game, SteamGame{"400", "Portal", game}}};
    // The same path is both a tool and a game here, so the first check below shows that the tool
    // wins.
    const std::map<std::string, std::string> tools{{game, "portal-cli"}};

    EXPECT_EQ(actionFor(game, Group::otherApps, games, tools), Hint::Action{Hint::ShowInCommandLineTools{}});
    const auto gameHint = Hint::hint(game, Group::otherApps, home, games, {});
    ASSERT_TRUE(gameHint);
    // The link is built from the record's identifier, 400, and the steps start with the record's
    // name.
    EXPECT_EQ(gameHint->action, Hint::Action(Hint::OpenURL{"steam://uninstall/400", "Uninstall in Steam"}));
    EXPECT_TRUE(gameHint->steps.starts_with("Portal is installed by Steam."));
    // Without records even the game's own folder falls back to the hint for the library, which
    // opens Steam.
    for (const auto& path : {common, common + "/Other", game}) {
        const auto library = actionFor(path, Group::otherApps);
        ASSERT_TRUE(std::holds_alternative<Hint::OpenApp>(library)) << path;
        EXPECT_EQ(std::get<Hint::OpenApp>(library).bundleID, "com.valvesoftware.steam");
    }
    // A game record whose identifier is not a number gets no uninstall link.
    const std::map<std::string, SteamGame> odd{{game, SteamGame{"12a", "Odd", game}}};
    const auto oddHint = Hint::hint(game, Group::otherApps, home, odd, {});
    ASSERT_TRUE(oddHint);
    // The game record still decides the hint. It does not fall through to the library's rule,
    // which would have offered to open Steam.
    EXPECT_FALSE(oddHint->action);
}

TEST(EverythingElseFolderHint, OtherUsersGetTextsWithoutActionOnlyInTheirGroup) {
    const auto shared = Hint::hint("/Users/Shared", Group::otherUsers, home, {}, {});
    ASSERT_TRUE(shared);
    EXPECT_FALSE(shared->action);
    EXPECT_TRUE(shared->steps.starts_with("Files every user"));
    const auto other = Hint::hint("/Users/anna", Group::otherUsers, home, {}, {});
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->steps.starts_with("Another user's home folder."));
    // The same path in another group gets nothing, so the group is part of this rule and not just
    // the path.
    EXPECT_FALSE(hasHint("/Users/Shared", Group::otherApps));
}

// ---- Steam's files ----------------------------------------------------------

TEST(SteamLibraryFolders, LibraryListKeepsAbsolutePathsOnceInOrder) {
    // Nesting is ignored: a "path" line counts at any depth. The second entry differs from the
    // first by a trailing slash and is taken as the same root. "PATH" is another key, as case
    // matters. The Windows path is not absolute here and is dropped. In this raw string a\\b holds
    // two backslashes, which the parser unescapes to one.
    const auto roots = SteamLibraryFolders::libraryRoots(R"("libraryfolders"
{
	"0"
	{
		"path"		"/Volumes/Games"
		"label"		""
	}
	"1"
	{
		"path"		"/Volumes/Games/"
		"PATH"		"/Ignored"
	}
	"2" { }
	"path"		"C:\\Steam"
	"path"		"/Users/a\\b"
	"path"		"/Users/Steam"
}
)");
    EXPECT_EQ(roots, (std::vector<std::filesystem::path>{"/Volumes/Games", "/Users/a\\b", "/Users/Steam"}));
    EXPECT_TRUE(SteamLibraryFolders::libraryRoots("").empty());
}

TEST(SteamLibraryFolders, ManifestNeedsItsKeysAndSafeValues) {
    const std::filesystem::path common = "/Games/steamapps/common";
    // The folder is passed in because a manifest names only the game's directory, which is then
    // appended to it.
    const auto parse = [&](std::string_view text) { return SteamLibraryFolders::parseManifest(text, common); };
    const auto game = parse(R"manifest("AppState"
{
	"appid"		"620"
	"name"		"Portal 2"
	"installdir"		"Portal 2"
	"UserConfig"
	{
		"name"		"Portal 2 (local)"
	}
})manifest");
    ASSERT_TRUE(game);
    // The name inside UserConfig replaces the outer one: the last value of a key wins, whatever
    // its depth.
    EXPECT_EQ(*game, (SteamGame{"620", "Portal 2 (local)", "/Games/steamapps/common/Portal 2"}));

    struct Case {
        const char* text;
        bool yieldsGame;
    };
    // Each case but the last breaks one rule. Pairs stand one to a line, keys are case-sensitive,
    // the identifier has digits only, and installdir is a single folder name, so "..", "../x" and
    // "a/b" give no game.
    const Case cases[] = {
        {R"("appid" "1" "name" "n" "installdir" "x")", false},             // one line of three pairs is no pair
        {"\"appid\" \"1\"\n\"name\" \"\"\n\"installdir\" \"x\"", false},   // an empty value leaves no pair
        {"\"appid\" \"1\"\n\"name\" \" \"\n\"installdir\" \"x\"", false},  // a blank value neither
        {"\"APPID\" \"1\"\n\"name\" \"n\"\n\"installdir\" \"x\"", false},
        {"\"appid\" \"12a\"\n\"name\" \"n\"\n\"installdir\" \"x\"", false},
        {"\"appid\" \"1\"\n\"name\" \"n\"\n\"installdir\" \"../x\"", false},
        {"\"appid\" \"1\"\n\"name\" \"n\"\n\"installdir\" \"..\"", false},
        {"\"appid\" \"1\"\n\"name\" \"n\"\n\"installdir\" \"a/b\"", false},
        {"\"appid\" \"1\"\n\"name\" \"n\"\n\"installdir\" \"x\"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.text).has_value(), c.yieldsGame) << c.text;
}

}  // namespace
}  // namespace vantorel
