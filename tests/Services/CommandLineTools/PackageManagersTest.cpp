/*
 * Pins the package manager helpers as pure lookups and checks: which names may go into an
 * uninstall command, what that command starts with, which folders count as packages, and the
 * environment Homebrew runs in. The tests call static functions directly. Only the folder listing
 * touches disk, inside a temporary home, and only the environment test depends on process
 * variables, which it sets first.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Services/CommandLineTools/PackageManagers.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

TEST(PackageManagersTest, OnlyNamesOfTheManagersOwnShapeReachItsCommand) {
    // This is the longest accepted name: the cask rows take 214 characters and refuse 215.
    const std::string longest(214, 'a');
    struct Case {
        PackageManager manager;
        std::string name;
        bool valid;
    };
    // Validity depends on the manager as well as the text: "my.tool" passes for pipx and uv but
    // fails for cargo, and a scope passes for npm but not for a cask.
    const Case cases[] = {
        {PackageManager::homebrew, "openssl@3", true},
        {PackageManager::homebrew, "OpenSSL", false},
        {PackageManager::homebrewCask, "visual-studio-code", true},
        {PackageManager::homebrewCask, "-rf", false},
        {PackageManager::homebrewCask, ".hidden", false},
        {PackageManager::homebrewCask, "@scope", false},
        {PackageManager::homebrewCask, longest, true},
        {PackageManager::homebrewCask, longest + "a", false},
        {PackageManager::npm, "@scope/pkg", true},
        {PackageManager::npm, "@scope/", false},
        {PackageManager::npm, "a/b", false},
        {PackageManager::pipx, "my.tool", true},
        {PackageManager::uv, "my.tool", true},
        {PackageManager::cargo, "my.tool", false},
        {PackageManager::cargo, "ripgrep", true},
        {PackageManager::homebrew, "", false},
        {PackageManager::homebrew, "a;rm", false},
    };
    // The failure message is cut to 20 characters so that the 214-character names don't flood the
    // log.
    for (const auto& test : cases)
        EXPECT_EQ(PackageManagers::isValidPackageName(test.manager, test.name), test.valid) << test.name.substr(0, 20);
}

TEST(PackageManagersTest, CommandsAndNamesOfEachManager) {
    EXPECT_EQ(PackageManagers::commandPrefix(PackageManager::homebrewCask),
              (std::vector<std::string>{"brew", "uninstall", "--cask"}));
    EXPECT_EQ(PackageManagers::commandPrefix(PackageManager::uv),
              (std::vector<std::string>{"uv", "tool", "uninstall"}));
    EXPECT_EQ(PackageManagers::displayName(PackageManager::homebrewCask), "Homebrew");
    EXPECT_EQ(PackageManagers::displayName(PackageManager::cargo), "Cargo");
}

TEST(PackageManagersTest, DirectoryNamesAreTheVisibleRealFoldersInOrder) {
    fixtures::TempHome home;
    // Order is by character code, so "Beta" comes before "alpha" ('B' is 66, 'a' is 97). The
    // folders are created in another order to show that the listing sorts.
    const auto folder = home.makeFolder("Caskroom");
    for (const char* name : {"zed", "alpha", ".hidden", "Beta"}) home.makeFolder(("Caskroom/" + std::string(name)));
    home.writeFile("Caskroom/file");
    // The link points at a real folder and is still left out, so a listing never leads outside its
    // parent through a link.
    home.makeSymlink("Caskroom/linked", home.home());
    EXPECT_EQ(PackageManagers::directoryNames(folder), (std::vector<std::string>{"Beta", "alpha", "zed"}));
    EXPECT_TRUE(PackageManagers::directoryNames(home.home() / "missing").empty());
}

TEST(PackageManagersTest, HomebrewRunsInAFixedEnvironmentOfItsPrefix) {
    ::setenv("USER", "tester", 1);
    ::unsetenv("LOGNAME");
    // USER and LOGNAME must be set up before this call, since the result reflects the process
    // environment at that moment.
    const auto environment = PackageManagers::homebrewEnvironment("/opt/homebrew", "/Users/tester");
    EXPECT_EQ(environment.at("HOME"), "/Users/tester");
    EXPECT_EQ(environment.at("PATH"), "/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(environment.at("LANG"), "en_US.UTF-8");
    EXPECT_EQ(environment.at("USER"), "tester");
    // An unset variable is left out of the map, not passed on as an empty string.
    EXPECT_EQ(environment.count("LOGNAME"), 0u);
    for (const char* flag :
         {"HOMEBREW_NO_AUTO_UPDATE", "HOMEBREW_NO_ENV_HINTS", "HOMEBREW_NO_INSTALL_CLEANUP", "NONINTERACTIVE"})
        EXPECT_EQ(environment.at(flag), "1");
}

}  // namespace
