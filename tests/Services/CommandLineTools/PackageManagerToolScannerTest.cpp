/*
 * Lays out a temporary home and a Homebrew prefix on disk, then checks which installed packages
 * the scanner finds for Homebrew, npm, pipx, uv and cargo. For each manager the scanner walks
 * known folders or a manifest, drops names the manager would not accept, and builds a tool holding
 * the executable, arguments and environment of its uninstall command. The scan runs none of the
 * managers; the executables are there just to be found. Expected lists are compared in order, so
 * sorting is part of what is checked.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Services/CommandLineTools/PackageManagerToolScanner.h"
#include "Services/CommandLineTools/ToolsFixture.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace Scanner = PackageManagerToolScanner;

namespace {

class PackageManagerToolScannerTest : public ::testing::Test {
protected:
    // The scanner reads these variables from the process, so they are pinned for the exact
    // comparisons below. The constructor runs before each test, which also clears the TMPDIR that
    // the first test sets.
    PackageManagerToolScannerTest() {
        ::setenv("USER", "tester", 1);
        ::unsetenv("LOGNAME");
        ::unsetenv("TMPDIR");
    }

    Scanner::Roots roots() const { return {home.home(), {brew}}; }
    std::string at(std::string_view relative) const { return home.path(relative).string(); }

    // A formula with one version folder whose receipt says `onRequest`.
    void formula(const std::string& name, const std::string& version, std::string_view receipt) {
        // The receipt is written as given, so it may be text that is not JSON. Two calls with one
        // name and different versions put two version folders under one formula.
        home.writeFile((brew / "Cellar" / name / version / "INSTALL_RECEIPT.json").string(), receipt);
    }
    // An installation prefix with executable "node" and "npm".
    void nodeAndNpm(const fs::path& prefix) {
        // A Node counts as complete only with both files, so tests that need an incomplete one
        // write them singly.
        fixtures::writeExecutable(home, (prefix / "bin/node").string());
        fixtures::writeExecutable(home, (prefix / "bin/npm").string());
    }

    fixtures::TempHome home;
    // Members are initialized in order of declaration, so home must stay above brew, which is
    // built from its base.
    fs::path brew = home.base() / "opt/homebrew";
};

TEST_F(PackageManagerToolScannerTest, UninstallCommandsSeeOnlyTheEnvironmentBuiltForThem) {
    ::setenv("PATH", "/somewhere/else", 1);
    ::setenv("TMPDIR", "/tmp/x", 1);
    // The ambient PATH is ignored in favor of the four system folders, while USER and TMPDIR come
    // through from the process. The last argument adds variables of its own.
    const auto built = Scanner::environment({"/Users/tester", {}}, {}, {{"LANG", "C"}, {"EXTRA", "1"}});
    EXPECT_EQ(built, (Scanner::Environment{{"HOME", "/Users/tester"},
                                           {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
                                           {"LANG", "C"},
                                           {"USER", "tester"},
                                           {"TMPDIR", "/tmp/x"},
                                           {"EXTRA", "1"}}));
    // Folders passed second go in front of the system ones, so a manager's own bin is searched
    // first.
    const auto led = Scanner::environment({"/Users/tester", {}}, {"/opt/homebrew/bin"});
    EXPECT_EQ(led.at("PATH"), "/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin");
}

TEST_F(PackageManagerToolScannerTest, HomebrewRunsInAFixedEnvironmentOfItsPrefix) {
    const auto environment = Scanner::homebrewEnvironment("/usr/local", "/Users/tester");
    // Whole maps are compared, so a variable added to or dropped from this environment fails the
    // test.
    EXPECT_EQ(environment, (Scanner::Environment{{"HOME", "/Users/tester"},
                                                 {"PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
                                                 {"LANG", "en_US.UTF-8"},
                                                 {"USER", "tester"},
                                                 {"HOMEBREW_NO_AUTO_UPDATE", "1"},
                                                 {"HOMEBREW_NO_ENV_HINTS", "1"},
                                                 {"HOMEBREW_NO_INSTALL_CLEANUP", "1"},
                                                 {"NONINTERACTIVE", "1"}}));
}

TEST_F(PackageManagerToolScannerTest, DirectoryNamesAreTheVisibleRealFoldersInCodePointOrder) {
    const auto folder = home.makeFolder("Caskroom");
    for (const char* name : {"b", "A", ".hidden"}) home.makeFolder("Caskroom/" + std::string(name));
    home.writeFile("Caskroom/file");
    home.makeSymlink("Caskroom/linked", home.home());
    // The names were made as b then A, yet A comes first because its code point, 65, is below 98
    // for b. The hidden folder, the plain file and the link to a folder are left out.
    EXPECT_EQ(Scanner::directoryNames(folder), (std::vector<std::string>{"A", "b"}));
    EXPECT_TRUE(Scanner::directoryNames(home.path("missing")).empty());
}

TEST_F(PackageManagerToolScannerTest, NothingInstalledListsNothing) {
    EXPECT_TRUE(Scanner::tools(roots()).empty());
    // Roots for a temporary home keep the prefixes under its base, so a Homebrew on the machine
    // cannot leak into the scan. The platform roots below name the real paths.
    EXPECT_EQ(Scanner::Roots::live(home.home()).homebrewPrefixes,
              (std::vector<fs::path>{home.base() / "opt/homebrew", home.base() / "usr/local",
                                     home.base() / "home/linuxbrew/.linuxbrew"}));
    EXPECT_EQ(PlatformRoots::live().homebrewPrefixes,
              (std::vector<fs::path>{"/opt/homebrew", "/usr/local", "/home/linuxbrew/.linuxbrew"}));
}

TEST_F(PackageManagerToolScannerTest, FormulaeAskedForAreListedWithTheirPrefixesBrew) {
    fixtures::writeExecutable(home, (brew / "bin/brew").string());
    formula("wget", "1.0", R"({"installed_on_request": true})");
    // Version 3.1 came in as a dependency but 3.2 was asked for, and the formula is listed, once.
    formula("openssl@3", "3.1", R"({"installed_on_request": false})");
    formula("openssl@3", "3.2", R"({"installed_on_request": true})");
    formula("libfoo", "1.0", R"({"installed_on_request": false})");
    // The flag must be there and be a JSON true: a missing key, the string "true" and unreadable
    // text all leave the formula out. Upper has a good receipt but fails on its name.
    formula("nokey", "1.0", R"({"other": true})");
    formula("texty", "1.0", R"({"installed_on_request": "true"})");
    formula("broken", "1.0", "not json");
    formula("Upper", "1.0", R"({"installed_on_request": true})");
    // A formula folder without a version has no receipt to read.
    home.makeFolder((brew / "Cellar/empty").string());

    const auto found = Scanner::homebrewFormulae(roots());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "openssl@3");
    EXPECT_EQ(found[0].locations, (std::vector<fs::path>{brew / "Cellar/openssl@3"}));
    const auto& wget = found[1];
    EXPECT_EQ(wget.manager, PackageManager::homebrew);
    EXPECT_EQ(wget.executable, brew / "bin/brew");
    EXPECT_EQ(wget.arguments, (std::vector<std::string>{"uninstall", "--formula", "wget"}));
    EXPECT_EQ(wget.environment, Scanner::homebrewEnvironment(brew, home.home()));
    EXPECT_FALSE(wget.context);
    // The formula folder does hold a file, yet the size stays 0: the scan does not measure what it
    // finds.
    EXPECT_EQ(wget.sizeBytes, 0);
}

TEST_F(PackageManagerToolScannerTest, NodeModulesOfferTheirOwnPackagesOnly) {
    const auto modules = home.makeFolder("node/lib/node_modules");
    // npm and corepack come with Node itself and are not offered. A scoped package sits one folder
    // deeper, and its name is joined from both folders as @vue/cli.
    for (const char* name : {"npm", "corepack", "typescript", ".bin", "@vue/cli", "Bad Name"})
        home.makeFolder("node/lib/node_modules/" + std::string(name));
    // A linked package is skipped even though its target is a valid one in the same folder.
    home.makeSymlink("node/lib/node_modules/linked", home.path("node/lib/node_modules/typescript"));
    EXPECT_EQ(Scanner::npmPackageNames(modules), (std::vector<std::string>{"@vue/cli", "typescript"}));
}

TEST_F(PackageManagerToolScannerTest, NvmVersionsComeOldestFirstAfterHomebrewAndBeforeNpmrc) {
    // Versions must sort by number: as text, v9.11.2 would come after v20.11.1.
    for (const char* version : {"v20.11.1", "v9.11.2", "v18.20.4"})
        home.makeFolder(".nvm/versions/node/" + std::string(version));
    // Spaces around the key and value and the carriage return must be trimmed, and ~ stands for
    // the temporary home.
    home.writeFile(".npmrc", "color = false\n  prefix = ~/.npm-packages  \r\n");
    const auto prefixes = Scanner::nodePrefixes(roots());
    const auto nvm = home.path(".nvm/versions/node");
    // The Homebrew prefix is listed although nothing was put in it. The nvm entries carry a label
    // for display, with the v dropped; the others have none.
    EXPECT_EQ(prefixes, (std::vector<Scanner::NodePrefix>{{brew, std::nullopt},
                                                          {nvm / "v9.11.2", "Node 9.11.2"},
                                                          {nvm / "v18.20.4", "Node 18.20.4"},
                                                          {nvm / "v20.11.1", "Node 20.11.1"},
                                                          {home.path(".npm-packages"), std::nullopt}}));
}

TEST_F(PackageManagerToolScannerTest, NpmrcNamesAPrefixByAnAbsoluteOrHomeRelativePath) {
    struct Case {
        const char* text;
        std::optional<fs::path> expected;
    };
    // A relative value is passed over and the next line used. In the second case the leading
    // equals signs are ignored, and the tab, no-break space and line separator are trimmed. An
    // empty value or a bare key names nothing, and the key is case-sensitive.
    const Case cases[] = {
        {"prefix=relative/path\nprefix=/opt/npm\n", fs::path("/opt/npm")},
        {"==prefix\t=\u00a0/opt/spaced\u2028", fs::path("/opt/spaced")},
        {"prefix=\nprefix\n", std::nullopt},
        {"Prefix=/opt/npm", std::nullopt},
        {"prefix=~/npm", home.path("npm")},
    };
    for (const auto& test : cases) {
        home.writeFile(".npmrc", test.text);
        EXPECT_EQ(Scanner::npmrcPrefix(home.home()), test.expected) << test.text;
    }
    // The file has to go first, both to check a missing file and because a folder cannot be
    // created where a file stands.
    fs::remove(home.path(".npmrc"));
    EXPECT_FALSE(Scanner::npmrcPrefix(home.home()));
    // A folder where the file belongs cannot be read; it names nothing.
    fs::create_directory(home.path(".npmrc"));
    EXPECT_FALSE(Scanner::npmrcPrefix(home.home()));
}

TEST_F(PackageManagerToolScannerTest, NpmrcNamingAHomebrewPrefixAddsNothing) {
    // The trailing slash makes the text differ from the known prefix, but both must be taken as
    // the same folder, or its packages would be listed twice.
    home.writeFile(".npmrc", "prefix=" + brew.string() + "/\n");
    EXPECT_EQ(Scanner::nodePrefixes(roots()).size(), 1u);
}

TEST_F(PackageManagerToolScannerTest, APackageOfANodeWithoutNpmIsRemovedByTheFirstCompleteOnesNpm) {
    const auto nvm = home.path(".nvm/versions/node");
    nodeAndNpm(nvm / "v20.11.1");
    // v18.20.4 holds a package but no npm, so its uninstall has to borrow the npm of v20.11.1.
    home.makeFolder((nvm / "v18.20.4/lib/node_modules/eslint").string());
    home.makeFolder((nvm / "v20.11.1/lib/node_modules/typescript").string());

    const auto found = Scanner::npmGlobals(roots());
    ASSERT_EQ(found.size(), 2u);
    const auto& eslint = found[0];
    EXPECT_EQ(eslint.name, "eslint");
    EXPECT_EQ(eslint.context, "Node 18.20.4");
    EXPECT_EQ(eslint.executable, nvm / "v20.11.1/bin/npm");
    EXPECT_EQ(eslint.arguments, (std::vector<std::string>{"uninstall", "-g", "eslint"}));
    // npm is a Node script, so the PATH leads with the bin folder of the npm that runs, where its
    // node is.
    EXPECT_EQ(eslint.environment.at("PATH"), (nvm / "v20.11.1/bin").string() + ":/usr/bin:/bin:/usr/sbin:/sbin");
    // The prefix still points at the version that holds eslint; without it the borrowed npm would
    // look in its own v20.11.1.
    EXPECT_EQ(eslint.environment.at("npm_config_prefix"), (nvm / "v18.20.4").string());
    EXPECT_EQ(eslint.environment.at("npm_config_update_notifier"), "false");
    EXPECT_EQ(found[1].environment.at("npm_config_prefix"), (nvm / "v20.11.1").string());
}

TEST_F(PackageManagerToolScannerTest, WithoutAnyCompleteNodeNpmToolsHaveNoExecutable) {
    home.makeFolder((brew / "lib/node_modules/typescript").string());
    // node without npm does not make a complete installation. The package is still listed, without
    // an executable, and its PATH has no extra folder.
    fixtures::writeExecutable(home, (brew / "bin/node").string());
    const auto found = Scanner::npmGlobals(roots());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].executable);
    EXPECT_EQ(found[0].environment.at("PATH"), "/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_FALSE(found[0].context);
}

TEST_F(PackageManagerToolScannerTest, PipxEnvironmentsOfEachHomeUseTheFirstPipxFound) {
    // Two copies of pipx exist, and the one in .local/bin wins over Homebrew's.
    fixtures::writeExecutable(home, ".local/bin/pipx");
    fixtures::writeExecutable(home, (brew / "bin/pipx").string());
    for (const char* name : {"black", "my.tool_x-1", "bad name"})
        home.makeFolder(".local/pipx/venvs/" + std::string(name));
    home.makeFolder("Library/Application Support/pipx/venvs/black");
    home.makeFolder(".local/share/pipx/venvs/ruff");

    const auto found = Scanner::pipxVenvs(roots());
    // Two valid names in the first home and one in each of the others make four. black appears
    // twice, as a separate environment in two homes, and "bad name" is dropped.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].name, "black");
    EXPECT_EQ(found[1].name, "my.tool_x-1");
    EXPECT_EQ(found[2].locations, (std::vector<fs::path>{home.path("Library/Application Support/pipx/venvs/black")}));
    // PIPX_HOME tells the two black environments apart, since their uninstall arguments are
    // identical.
    EXPECT_EQ(found[2].environment.at("PIPX_HOME"), at("Library/Application Support/pipx"));
    EXPECT_EQ(found[3].environment.at("PIPX_HOME"), at(".local/share/pipx"));
    EXPECT_EQ(found[0].executable, home.path(".local/bin/pipx"));
    EXPECT_EQ(found[0].environment.at("PATH"), at(".local/bin") + ":/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(found[0].arguments, (std::vector<std::string>{"uninstall", "black"}));
}

TEST_F(PackageManagerToolScannerTest, UvToolsPointUvAtTheirFolder) {
    // uv is found among cargo's executables here, as it can be installed there.
    fixtures::writeExecutable(home, ".cargo/bin/uv");
    home.makeFolder(".local/share/uv/tools/ruff");
    const auto found = Scanner::uvTools(roots());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].executable, home.path(".cargo/bin/uv"));
    EXPECT_EQ(found[0].arguments, (std::vector<std::string>{"tool", "uninstall", "ruff"}));
    // uv is told the folder where the tool was found, so a different default cannot send it
    // elsewhere.
    EXPECT_EQ(found[0].environment.at("UV_TOOL_DIR"), at(".local/share/uv/tools"));
    EXPECT_EQ(found[0].environment.at("UV_NO_PROGRESS"), "1");
}

TEST_F(PackageManagerToolScannerTest, CargoInstallsAreLocatedByTheirExistingExecutables) {
    fixtures::writeExecutable(home, ".cargo/bin/rg");
    fixtures::writeExecutable(home, ".cargo/bin/fd");
    // A key starts with the package name, which ends at the first space. ripgrep keeps rg and
    // loses the missing file. gone has no usable entry: "nothing" does not exist, and ../bin/fd,
    // "." and "" are not plain file names, although the first leads to a real file. The number in
    // mixed voids that whole entry, even with fd beside it.
    home.writeFile(".cargo/.crates2.json", R"json({"installs": {
        "ripgrep 14.1.0 (registry+https://github.com/rust-lang/crates.io-index)": {"bins": ["rg", "missing"]},
        "fd-find 9.0.0": {"bins": ["fd"]},
        "gone 1.0": {"bins": ["nothing", "../bin/fd", ".", ""]},
        "bad.name 1.0": {"bins": ["fd"]},
        " ": {"bins": ["fd"]},
        "mixed 1.0": {"bins": ["fd", 3]},
        "noobject 1.0": []}})json");
    const auto found = Scanner::cargoInstalls(roots());
    ASSERT_EQ(found.size(), 2u);
    // fd-find comes first because results are sorted by name, not kept in manifest order.
    EXPECT_EQ(found[0].name, "fd-find");
    const auto& ripgrep = found[1];
    EXPECT_EQ(ripgrep.name, "ripgrep");
    EXPECT_EQ(ripgrep.locations, (std::vector<fs::path>{home.path(".cargo/bin/rg")}));
    EXPECT_EQ(ripgrep.arguments, (std::vector<std::string>{"uninstall", "ripgrep"}));
    EXPECT_FALSE(ripgrep.executable);
    // No cargo was written, so there is no executable, but the PATH still leads with its bin
    // folder. npm, by contrast, adds no folder when it finds none.
    EXPECT_EQ(ripgrep.environment.at("PATH"), at(".cargo/bin") + ":/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(ripgrep.environment.at("CARGO_HOME"), at(".cargo"));
}

TEST_F(PackageManagerToolScannerTest, AMalformedCargoManifestListsNothing) {
    fixtures::writeExecutable(home, ".cargo/bin/rg");
    // The cases fail at different depths: no JSON at all, an array at the top, and an array where
    // the installs object belongs. rg exists, so an empty result can come only from the manifest.
    for (const char* text : {"not json", R"([{"installs": {}}])", R"({"installs": []})"}) {
        home.writeFile(".cargo/.crates2.json", text);
        EXPECT_TRUE(Scanner::cargoInstalls(roots()).empty()) << text;
    }
}

TEST_F(PackageManagerToolScannerTest, EveryManagersToolsComeInManagerOrder) {
    formula("wget", "1.0", R"({"installed_on_request": true})");
    home.makeFolder((brew / "lib/node_modules/typescript").string());
    home.makeFolder(".local/pipx/venvs/black");
    home.makeFolder(".local/share/uv/tools/ruff");
    // The cargo entry needs this file, because an install none of whose executables exist is not
    // listed.
    fixtures::writeExecutable(home, ".cargo/bin/rg");
    home.writeFile(".cargo/.crates2.json", R"({"installs": {"ripgrep 1": {"bins": ["rg"]}}})");
    std::vector<PackageManager> managers;
    for (const auto& tool : Scanner::tools(roots())) managers.push_back(tool.manager);
    // Homebrew casks are absent because no Caskroom was made; the rest follow in a fixed order,
    // whatever their names.
    EXPECT_EQ(managers, (std::vector<PackageManager>{PackageManager::homebrew, PackageManager::npm,
                                                     PackageManager::pipx, PackageManager::uv, PackageManager::cargo}));
}

}  // namespace
