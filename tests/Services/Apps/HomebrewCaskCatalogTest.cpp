/*
 * Finds which Homebrew cask an app bundle belongs to from the links in a prefix's Caskroom, and
 * checks the uninstall and cleanup commands built from that cask. The fixture lays out two
 * prefixes below its temporary base, each with an executable `brew`, and tests add links or take
 * `brew` away. Cleanup is given a runner that notes its calls, so no process starts. The order of
 * the prefixes matters throughout, since the earlier one wins an app that both link to.
 */
#include "AppsFixture.h"
#include "Platform/PlatformRoots.h"
#include "Services/Apps/HomebrewCaskCatalog.h"

using namespace vantorel;
using namespace vantorel::testing;
namespace Casks = HomebrewCaskCatalog;

namespace {

class HomebrewTest : public AppsTest {
protected:
    // Both prefixes start out usable, because one without an executable `brew` is treated as
    // having no casks. Tests of that case undo this step.
    HomebrewTest() {
        for (const auto& prefix : {optPrefix(), localPrefix()}) {
            home.writeFile((prefix / "bin/brew").string(), "#!/bin/sh\nexit 0\n");
            fs::permissions(prefix / "bin/brew", fs::perms::owner_exec, fs::perm_options::add);
        }
    }
    fs::path optPrefix() const { return home.base() / "opt/homebrew"; }
    fs::path localPrefix() const { return home.base() / "usr/local"; }
    std::vector<fs::path> prefixes() const { return {optPrefix(), localPrefix()}; }

    // A link named `name` in `folder` (below the prefix's Caskroom) to `target`.
    void link(const fs::path& prefix, const std::string& folder, const std::string& name,
              const fs::path& target) const {
        // `folder` starts with the cask's token and version and may go deeper. The target needn't
        // exist, which lets a test make a dangling link.
        const auto at = prefix / "Caskroom" / folder;
        fs::create_directories(at);
        fs::create_symlink(target, at / name);
    }
};

// The links are laid out so that each one tests a single rule, and `expected` lists the four apps
// that are left with a cask.
TEST_F(HomebrewTest, EachAppBelongsToTheCaskThatLinksOnlyToIt) {
    const auto firefox = app(applications(), "Firefox");
    const auto both = app(applications(), "Both");
    const auto relative = app(applications(), "Relative");
    const auto pair1 = app(applications(), "Pair1");
    const auto pair2 = app(applications(), "Pair2");
    const auto deep = app(applications(), "Deep");
    const auto versions = app(applications(), "Versions");
    link(optPrefix(), "firefox/120.0", "Firefox.app", firefox);
    // Three casks link to this app. "aaa-both" sorts before "both", but it is in the second
    // prefix, so the first prefix's cask wins.
    link(optPrefix(), "both/1", "Both.app", both);
    link(localPrefix(), "both/1", "Both.app", both);
    link(localPrefix(), "aaa-both/1", "Both.app", both);
    // Three folders up from Caskroom/relative/2/ leads to the fixture's base.
    link(optPrefix(), "relative/2/sub", "Relative.app", fs::path("../../../../../../Applications/Relative.app"));
    // One cask linking to two different apps is given neither of them, as removing it would take
    // both away.
    link(optPrefix(), "pair/1", "Pair1.app", pair1);
    link(optPrefix(), "pair/1", "Pair2.app", pair2);
    // Two folders below the version is too deep to be found, while the single extra folder of the
    // "relative" cask is still searched.
    link(optPrefix(), "deep/1/a/b", "Deep.app", deep);
    // Two versions of one cask link to the same app. That counts as one app, unlike the pair
    // above.
    link(optPrefix(), "versions/1", "Versions.app", versions);
    link(optPrefix(), "versions/2", "Versions.app", versions);
    // From here on come entries that must not count: a link without the .app ending, one to a
    // plain file, one to nothing, and a real bundle in place of a link.
    link(optPrefix(), "notapp/1", "Tool", firefox);
    link(optPrefix(), "tofile/1", "File.app", home.writeFile("file.txt"));
    link(optPrefix(), "missing/1", "Missing.app", applications() / "Missing.app");
    app(optPrefix() / "Caskroom/real/1", "Real");
    // "UPPER", "-dash" and "@at" aren't valid tokens. All three sort before "firefox", so if they
    // were accepted one of them would win Firefox and the comparison would fail.
    link(optPrefix(), "UPPER/1", "Firefox.app", firefox);
    link(optPrefix(), "-dash/1", "Firefox.app", firefox);
    link(optPrefix(), "@at/1", "Firefox.app", firefox);
    fs::create_directory_symlink(optPrefix() / "Caskroom/firefox", optPrefix() / "Caskroom/linked");

    const auto casks = Casks::installedCasks(prefixes());
    const std::map<std::string, HomebrewCask> expected{
        {firefox.string(), {"firefox", optPrefix()}},
        {both.string(), {"both", optPrefix()}},
        {relative.string(), {"relative", optPrefix()}},
        {versions.string(), {"versions", optPrefix()}},
    };
    EXPECT_EQ(casks, expected);
    // Within one prefix the token that sorts first wins.
    EXPECT_EQ(Casks::installedCasks({localPrefix()}).at(both.string()).token, "aaa-both");
}

TEST_F(HomebrewTest, APrefixWithoutAnExecutableBrewHasNoCasks) {
    const auto firefox = app(applications(), "Firefox");
    link(optPrefix(), "firefox/1", "Firefox.app", firefox);
    // All three execute bits go, so the file is still there but nobody can run it. The link stays
    // in place, so the empty result comes from `brew` alone.
    fs::permissions(optPrefix() / "bin/brew", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::remove);
    EXPECT_TRUE(Casks::installedCasks({optPrefix()}).empty());
    fs::remove(optPrefix() / "bin/brew");
    EXPECT_TRUE(Casks::installedCasks({optPrefix()}).empty());
}

TEST_F(HomebrewTest, TheUninstallToolNamesTheCaskAndBrewOnlyWhenItCanRun) {
    const HomebrewCask cask{"firefox", optPrefix()};
    // The path is normalised as text: "x/../Firefox.app" becomes "Firefox.app", though no folder
    // "x" was made.
    const auto tool = Casks::uninstallTool(cask, applications() / "x/../Firefox.app", home.home());
    EXPECT_EQ(tool.manager, PackageManager::homebrewCask);
    EXPECT_EQ(tool.name, "firefox");
    EXPECT_EQ(tool.locations, std::vector<fs::path>{applications() / "Firefox.app"});
    EXPECT_EQ(tool.executable, optPrefix() / "bin/brew");
    EXPECT_EQ(tool.arguments, (std::vector<std::string>{"uninstall", "--cask", "firefox"}));
    // Compares just the start of PATH: the prefix's own bin folder must come first, whatever
    // follows it.
    EXPECT_EQ(tool.environment.at("PATH").substr(0, (optPrefix() / "bin").string().size()),
              (optPrefix() / "bin").string());
    fs::remove(optPrefix() / "bin/brew");
    EXPECT_EQ(Casks::uninstallTool(cask, applications() / "Firefox.app", home.home()).executable, std::nullopt);
}

TEST_F(HomebrewTest, CleanupRunsBrewOfThePrefixOnlyForAValidCask) {
    std::vector<std::vector<std::string>> runs;
    std::string ranExecutable;
    // The runner captures this by reference, so changing it later changes the exit status of the
    // next run.
    int status = 0;
    const Casks::Runner runner =
        [&](const std::string& executable, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment) -> std::optional<ProcessRunner::Output> {
        ranExecutable = executable;
        runs.push_back(arguments);
        EXPECT_EQ(environment.at("HOMEBREW_NO_AUTO_UPDATE"), "1");
        ProcessRunner::Output output;
        output.status = status;
        return output;
    };
    EXPECT_TRUE(Casks::cleanup({"firefox", optPrefix()}, home.home(), runner));
    EXPECT_EQ(ranExecutable, (optPrefix() / "bin/brew").string());
    EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{{"cleanup", "--scrub", "firefox"}}));
    status = 1;
    EXPECT_FALSE(Casks::cleanup({"firefox", optPrefix()}, home.home(), runner));
    // A token with ";" is refused, and so is a prefix without `brew` in the next call. The count
    // of two runs afterwards proves that neither reached the runner.
    EXPECT_FALSE(Casks::cleanup({"Fire;fox", optPrefix()}, home.home(), runner));
    EXPECT_FALSE(Casks::cleanup({"firefox", home.base() / "nobrew"}, home.home(), runner));
    EXPECT_EQ(runs.size(), 2u);
    // An empty result means the process never started, which must count as failure just like a
    // non-zero status.
    const Casks::Runner notStarted = [](const std::string&, const std::vector<std::string>&,
                                        const std::map<std::string, std::string>&) {
        return std::optional<ProcessRunner::Output>{};
    };
    EXPECT_FALSE(Casks::cleanup({"firefox", optPrefix()}, home.home(), notStarted));
}

TEST(HomebrewPrefixes, AppleSiliconsPrefixComesFirstThenLinuxbrews) {
    EXPECT_EQ(PlatformRoots::live().homebrewPrefixes,
              (std::vector<fs::path>{"/opt/homebrew", "/usr/local", "/home/linuxbrew/.linuxbrew"}));
    // The defaults follow the roots in effect, which needn't be the live ones.
    EXPECT_EQ(Casks::defaultPrefixes(), PlatformRoots::current().homebrewPrefixes);
}

}  // namespace
