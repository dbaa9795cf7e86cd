/*
 * Covers which hidden home folders count as command line tools and what may be removed with them.
 * Detection joins two sources, catalog rows and leads from start commands, drops shared, app,
 * linked, repository and model folders, and then attaches start commands, kept files and launch
 * agents. The same detection yields the set of paths allowed for deletion, so whatever stops being
 * a tool also stops being removable. Each test builds a home, optionally sets a catalog, and reads
 * the result.
 */
#include <gtest/gtest.h>

#include "Services/CommandLineTools/Scan/CommandLineToolScanPolicy.h"
#include "Services/CommandLineTools/ToolsFixture.h"
#include "Services/Deletion/DeletionRules.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace Policy = CommandLineToolScanPolicy;
using Source = CommandLineToolInstall::Source;

namespace {

// The catalog starts empty, so a test that doesn't replace it sees only tools found through their
// start commands.
class ToolDetectionTest : public ::testing::Test {
protected:
    std::vector<CommandLineToolInstall> installs(const Policy::Environment& environment = {}) const {
        return Policy::pairedInstalls(home.home(), catalog, apps, environment);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& install : installs()) found.push_back(install.name);
        return found;
    }
    // A tool folder `.name` with an executable `bin/name`, and start commands
    // linked to it.
    void tool(const std::string& folder, const std::vector<std::string>& shims) {
        // The program is called "run" whatever the folder, so a match can come only from the names
        // of the start command and the folder.
        const auto program = fixtures::writeExecutable(home, folder + "/bin/run");
        for (const auto& shim : shims) home.makeSymlink(".local/bin/" + shim, program);
    }
    // The body holds only the keys inside the top dictionary; the wrapping that makes it a
    // property list is added here.
    void agent(const std::string& file, const std::string& body) const {
        home.writeFile(
            "Library/LaunchAgents/" + file,
            R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)" + body + "</dict></plist>");
    }
    std::string at(std::string_view relative) const { return home.path(relative).string(); }

    fixtures::TempHome home;
    CommandLineToolCatalog catalog;
    // The app owns only a sub-folder, which lets the tests show that the whole of ~/.appdot is off
    // limits to tools.
    AppDotFolderCatalog apps{{{"com.example.App", "App", {"~/.appdot/data"}}}};
};

// A start command belongs to the folder when its name equals the folder's without the dot, or
// continues it after a hyphen. "acme-server" therefore joins, while "acmectl" doesn't, although it
// links to the same program. The list is sorted, not in creation order.
TEST_F(ToolDetectionTest, StartCommandsNamedAfterTheToolPairWithItsFolder) {
    tool(".acme", {"acme-server", "acme", "acmectl"});
    const auto found = installs();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "acme");
    EXPECT_EQ(found[0].source, Source::shim);
    EXPECT_EQ(found[0].folder, home.path(".acme"));
    EXPECT_EQ(found[0].shims,
              (std::vector<fs::path>{home.path(".local/bin/acme"), home.path(".local/bin/acme-server")}));
    EXPECT_TRUE(found[0].kept.empty());
}

// Each folder has a matching start command and would otherwise pair. ".AppDot" shows that letter
// case is ignored, which matters because macOS volumes usually treat both spellings as one folder.
TEST_F(ToolDetectionTest, SharedAndAppFoldersAreNeverClaimed) {
    for (const char* folder : {".config", ".cargo", ".local", ".Trash", ".appdot", ".AppDot"}) {
        const std::string name = std::string(folder).substr(1);
        tool(folder, {name});
    }
    EXPECT_TRUE(installs().empty());
}

// The first launcher passes because /usr/bin/env is a system path and is set aside. The second
// names two hidden folders, so its owner is unclear, and the third runs something inside an app
// bundle. Only the first is attached, and the tool itself is still found through it.
TEST_F(ToolDetectionTest, ALauncherMustNameOneHiddenFolderBesidesSystemPrograms) {
    fixtures::writeExecutable(home, ".acme/bin/acme");
    fixtures::writeExecutable(home, ".other/bin/x");
    home.writeFile(".local/bin/acme", "#!/bin/sh\nexec /usr/bin/env \"$HOME/.acme/bin/acme\" \"$@\"\n");
    home.writeFile(".local/bin/acme-two", "#!/bin/sh\nexec \"$HOME/.acme/bin/acme\" \"$HOME/.other/bin/x\"\n");
    home.writeFile(".local/bin/acme-app", "#!/bin/sh\nexec \"$HOME/.acme/Acme.app/run\"\n");
    fixtures::writeExecutable(home, ".acme/Acme.app/run");
    const auto found = installs();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].shims, (std::vector<fs::path>{home.path(".local/bin/acme")}));
}

TEST_F(ToolDetectionTest, LinkedRepositoryAndMissingFoldersAreNoTools) {
    tool(".real", {"real"});
    tool("elsewhere/.linked", {});
    // The hidden folder is itself a link, so removing it would not remove the tool's real files.
    home.makeSymlink(".linked", home.path("elsewhere/.linked"));
    home.makeSymlink(".local/bin/linked", home.path(".linked/bin/run"));
    tool(".repo", {"repo"});
    // In worktrees and submodules .git is a file rather than a folder, and that marks a repository
    // too.
    home.writeFile(".repo/.git", "gitdir: elsewhere");
    // Being listed in the catalog overrides neither check: a missing folder and a repository stay
    // out.
    catalog = CommandLineToolCatalog({{"Gone", "~/.gone", {}, {}}, {"Repo", "~/.repo", {}, {}}});
    EXPECT_EQ(names(), (std::vector<std::string>{"real"}));
}

// A catalog row needs only its folder to exist. Listed start commands and kept files are attached
// if they are there, and a listed start command must also lead into the folder.
TEST_F(ToolDetectionTest, CatalogFoldersAreToolsWithOrWithoutTheirStartCommands) {
    home.makeFolder(".quiet");
    tool(".acme", {"acme", "acme-extra"});
    // This start command is listed in the row below but leads to ~/.other, so it is refused. Nor
    // does it make ~/.other a tool, because the names don't match.
    fixtures::writeExecutable(home, ".other/bin/acme-elsewhere");
    home.makeSymlink(".local/bin/acme-elsewhere", home.path(".other/bin/acme-elsewhere"));
    home.writeFile(".acmerc");
    catalog = CommandLineToolCatalog({
        {"Acme Tool", "~/.acme", {"~/.local/bin/acme", "~/.local/bin/acme-elsewhere"}, {"~/.acmerc", "~/.acme-gone"}},
        {"Quiet", "~/.quiet", {"~/.local/bin/quiet"}, {}},
    });
    const auto found = installs();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Acme Tool");
    EXPECT_EQ(found[0].source, Source::catalog);
    // acme-extra joins through its own lead; acme-elsewhere leads outside.
    EXPECT_EQ(found[0].shims,
              (std::vector<fs::path>{home.path(".local/bin/acme"), home.path(".local/bin/acme-extra")}));
    // "~/.acme-gone" is in the row but not on disk, so it is dropped.
    EXPECT_EQ(found[0].kept, (std::vector<fs::path>{home.path(".acmerc")}));
    EXPECT_EQ(found[1].name, "Quiet");
    EXPECT_TRUE(found[1].shims.empty());
}

// The variable points below ~/.mymodels in different letter case, and the folder above the store
// is still excluded, since removing it would delete the models. With an empty environment the same
// folder is an ordinary tool, so the count goes from 1 to 2.
TEST_F(ToolDetectionTest, AModelStoreOrAFolderHoldingOneIsNoTool) {
    tool(".mymodels", {"mymodels"});
    home.makeFolder(".mymodels/models");
    tool(".acme", {"acme"});
    EXPECT_EQ(installs({{"OLLAMA_MODELS", at(".MyModels/models")}}).size(), 1u);
    EXPECT_EQ(installs().size(), 2u);
}

// Letter case is ignored and digits compare as numbers, so "alpha" precedes "Beta" and "tool2"
// precedes "tool10". Plain string order would reverse both pairs.
TEST_F(ToolDetectionTest, ToolsComeInFinderOrder) {
    for (const char* name : {"tool10", "Beta", "tool2", "alpha"}) tool("." + std::string(name), {name});
    EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "Beta", "tool2", "tool10"}));
}

// An agent is attached when the program it starts lies inside the tool's folder. Of the nine files
// only the first two qualify; each of the others breaks one condition.
TEST_F(ToolDetectionTest, LaunchAgentsRunningAProgramInsideTheFolderAreAttached) {
    tool(".acme", {"acme", "acme-server"});
    const std::string run = at(".acme/bin/run");
    // env only starts the next argument, so that argument is taken as the program.
    agent("a.env.plist",
          "<key>Label</key><string>com.acme.env</string><key>ProgramArguments</key><array><string>/usr/bin/env</"
          "string><string>" +
              run + "</string></array>");
    // The ".." is resolved before the comparison, so this path still counts as inside the folder.
    agent("b.program.plist", "<key>Label</key><string>com.acme.direct</string><key>Program</key><string>" +
                                 at(".acme/bin/../bin/run") + "</string>");
    // What follows "-c" is shell text, not a program path, so the agent isn't attached even though
    // the text is exactly such a path.
    agent("c.shell.plist",
          "<key>Label</key><string>com.acme.sh</string><key>ProgramArguments</key><array><string>/bin/sh</"
          "string><string>-c</string><string>" +
              run + "</string></array>");
    // An agent with an empty label is skipped, and so are a relative program path and one that is
    // the folder itself rather than something inside it.
    agent("d.nolabel.plist", "<key>Label</key><string></string><key>Program</key><string>" + run + "</string>");
    agent("e.relative.plist", "<key>Label</key><string>rel</string><key>Program</key><string>.acme/bin/run</string>");
    agent("f.folder.plist",
          "<key>Label</key><string>folder</string><key>Program</key><string>" + at(".acme") + "</string>");
    // The content is valid, but the extension isn't .plist. The linked file after it is skipped as
    // well, or the same job would be listed twice.
    agent("g.other.txt", "<key>Label</key><string>txt</string><key>Program</key><string>" + run + "</string>");
    home.makeSymlink("Library/LaunchAgents/h.linked.plist", home.path("Library/LaunchAgents/b.program.plist"));
    home.writeFile("Library/LaunchAgents/i.broken.plist", "not a plist");

    const auto found = installs();
    ASSERT_EQ(found.size(), 1u);
    const auto& jobs = found[0].launchAgents;
    EXPECT_EQ(jobs,
              (std::vector<LaunchAgentJob>{{"com.acme.env", home.path("Library/LaunchAgents/a.env.plist")},
                                           {"com.acme.direct", home.path("Library/LaunchAgents/b.program.plist")}}));
    // The order is fixed: the folder, then its start commands, then its launch agents.
    EXPECT_EQ(found[0].removalPaths(),
              (std::vector<fs::path>{home.path(".acme"), home.path(".local/bin/acme"),
                                     home.path(".local/bin/acme-server"), home.path("Library/LaunchAgents/a.env.plist"),
                                     home.path("Library/LaunchAgents/b.program.plist")}));
}

// Both name and type decide. README, CHANGELOG and License are left out in spite of their
// extension, "config" has none, data.json isn't a settings name, and files in sub-folders aren't
// looked at. Sorting ignores case and compares digits as numbers, so notes2.md precedes
// notes10.md.
TEST_F(ToolDetectionTest, SettingsFilesAreTheSettingsLikeFilesDirectlyInTheFolder) {
    const auto folder = home.makeFolder(".acme");
    for (const char* name : {".env", ".envrc", "Credentials.json", "auth.json", "Settings.yaml", "config.toml",
                             "settings.json", "notes10.md", "notes2.md", "README.md", "CHANGELOG.md", "License.md",
                             "config", "data.json", "sub/config.toml"})
        home.writeFile(".acme/" + std::string(name));
    // A folder and a link with fitting names show that only regular files are listed.
    home.makeFolder(".acme/tool.yaml");
    home.makeSymlink(".acme/linked.toml", home.path(".acme/config.toml"));
    EXPECT_EQ(Policy::settingsFiles(folder),
              (std::vector<std::string>{".env", ".envrc", "auth.json", "config.toml", "Credentials.json", "notes2.md",
                                        "notes10.md", "settings.json", "Settings.yaml"}));
    EXPECT_TRUE(Policy::settingsFiles(home.path("missing")).empty());
}

TEST_F(ToolDetectionTest, OnlyWhatIsStillAToolIsEligibleForRemoval) {
    tool(".acme", {"acme"});
    agent("acme.plist",
          "<key>Label</key><string>acme</string><key>Program</key><string>" + at(".acme/bin/run") + "</string>");
    home.makeFolder(".quiet");
    home.writeFile(".quietrc");
    catalog = CommandLineToolCatalog({{"Quiet", "~/.quiet", {}, {"~/.quietrc"}}});
    // Detection runs again on each call, so the checks below see the disk as it is after each
    // change.
    const auto eligible = [&] { return Policy::eligiblePaths(home.home(), catalog, apps); };
    // The kept file .quietrc exists but isn't in the set: kept files are never offered for
    // removal.
    EXPECT_EQ(eligible(), (std::set<std::string>{at(".acme"), at(".local/bin/acme"),
                                                 at("Library/LaunchAgents/acme.plist"), at(".quiet")}));

    // The only start command deleted by hand: the folder is nobody's tool.
    fs::remove(home.path(".local/bin/acme"));
    // The launch agent file is still on disk, but it was eligible only as part of the tool and
    // drops out with it.
    EXPECT_EQ(eligible(), (std::set<std::string>{at(".quiet")}));
    // Adding a repository turns the catalog folder into something that may hold the user's own
    // work, so it loses eligibility too.
    home.makeFolder(".quiet/.git");
    EXPECT_TRUE(eligible().empty());
}

// The function is fetched once and called twice. The second call gives a different answer, which
// shows that the allowed paths are worked out when asked for and not when the rules were created.
TEST_F(ToolDetectionTest, TheDeleterTakesOnlyTheCurrentToolPaths) {
    tool(".acme", {"acme"});
    const auto paths = UserSelectedEligibility::live().commandLinePaths;
    EXPECT_EQ(paths(home.home()), (std::set<std::string>{at(".acme"), at(".local/bin/acme")}));
    fs::remove(home.path(".local/bin/acme"));
    EXPECT_TRUE(paths(home.home()).empty());
}

// "~/.appdot/data" is reduced to ".appdot", and names are stored in lower case only, so a caller
// has to lower-case a folder name before looking it up; ".Trash" as written isn't found.
TEST_F(ToolDetectionTest, DeniedNamesAreTheFirstComponentsLowerCased) {
    const auto denied = Policy::deniedTopLevelNames(apps);
    for (const char* name : {".local", ".trash", ".appdot", ".cargo"}) EXPECT_TRUE(denied.contains(name)) << name;
    EXPECT_FALSE(denied.contains(".Trash"));
    EXPECT_FALSE(denied.contains(".local/share"));
    // The exact count makes any addition or removal in the shared list a deliberate change, since
    // this number has to change with it.
    EXPECT_EQ(Policy::sharedFolders().size(), 68u);
}

}  // namespace
