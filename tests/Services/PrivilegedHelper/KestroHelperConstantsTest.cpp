/*
 * Checks which paths the helper may move: the list of leftover roots, the rule for leftovers and
 * applications, and the narrower rule for installer entries. Each test builds its tree under a
 * TempHome and asks about single paths, since the answer can depend on links that are really on
 * disk.
 */
#include <gtest/gtest.h>

#include "Services/PrivilegedHelper/KestroHelperConstants.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

TEST(KestroHelperConstants, LeftoverRootsAreTheUsersNineThenTheSystemsThree) {
    fixtures::TempHome home;
    // The empty name adds a trailing slash to the home, which must not show up as a doubled slash
    // in the roots.
    const auto roots = KestroHelperConstants::leftoverRoots(home.home() / "");
    ASSERT_EQ(roots.size(), 12u);
    EXPECT_EQ(roots.front(), home.path("Library/Application Support").string());
    // Indexes 0 and 8 are the ends of the user's part, 9 and 11 those of the system's part, so a
    // root added or moved across that border shows up here.
    EXPECT_EQ(roots[8], home.path("Library/LaunchAgents").string());
    EXPECT_EQ(roots[9], (home.roots().library / "LaunchDaemons").string());
    EXPECT_EQ(roots[11], (home.roots().library / "LaunchAgents").string());
}

// A leftover has to lie directly in one of the roots. An application may sit deeper in an
// applications folder, but not inside another application or a hidden folder.
TEST(KestroHelperConstants, AllowsDirectLeftoversAndReachableAppsOnly) {
    fixtures::TempHome home;
    const fs::path applications = home.roots().applications;
    home.makeFolder("Library/Caches/com.example/inner");
    home.writeFile("Library/Caches/com.example/file");
    home.makeSymlink("LinkedLibrary", home.path("Library"));
    home.makeFolder((home.roots().library / "LaunchDaemons").string());
    home.writeFile((home.roots().library / "LaunchDaemons/com.example.plist").string());
    // Tools is an ordinary folder, so the application in it can be reached; Inner.app below is
    // part of Outer.app and does not count on its own.
    home.makeFolder((applications / "Tools/Sub.app").string());
    home.makeFolder((applications / "Outer.app/Contents/Inner.app").string());
    home.makeFolder((applications / ".hidden/Hidden.app").string());
    home.makeFolder("Applications/Mine.app");
    home.makeFolder("Desktop/Loose.app");
    home.makeSymlink((applications / "Linked.app").string(), applications / "Tools/Sub.app");

    struct Case {
        fs::path path;
        bool allowed;
    };
    // The location is judged, not the existence, so a name that is not there yet passes.
    // `Library/Caches/../Caches/com.example` reduces to a direct child of Caches and passes too.
    // LinkedLibrary leads to the very same folder but is refused for the link on the way.
    const Case cases[] = {
        {home.path("Library/Caches/com.example"), true},
        {home.path("Library/Caches/com.example/file"), false},
        {home.path("Library/Caches"), false},
        {home.path("Library/Caches/not-there-yet"), true},
        {home.path("LinkedLibrary/Caches/com.example"), false},
        {home.path("Library/Caches/../Caches/com.example"), true},
        {home.roots().library / "LaunchDaemons/com.example.plist", true},
        {applications / "Tools/Sub.app", true},
        {applications / "Outer.app/Contents/Inner.app", false},
        {applications / ".hidden/Hidden.app", false},
        // The item itself may be a link: the move refuses it when it opens it.
        {applications / "Linked.app", true},
        {applications / "Tools", false},
        {home.path("Applications/Mine.app"), true},
        {home.path("Desktop/Loose.app"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KestroHelperConstants::isAllowedUninstallLocation(c.path, home.home()), c.allowed) << c.path;
}

// The last argument says whether the rule for installer entries holds at the moment; the same
// existing folder is allowed with true and refused with false.
TEST(KestroHelperConstants, InstallerEntriesOnlyWhileTheRuleHolds) {
    fixtures::TempHome home;
    const fs::path root = MacOSInstallLeftovers::root();
    home.makeFolder((root / "Packages").string());
    home.makeFolder((root / "Locked Files").string());
    home.makeSymlink((root / "Link").string(), root / "Packages");

    EXPECT_TRUE(KestroHelperConstants::isAllowedMoveSource(root / "Packages", home.home(), true));
    EXPECT_FALSE(KestroHelperConstants::isAllowedMoveSource(root / "Packages", home.home(), false));
    // Even while the rule holds, the name and the depth still count: this folder, a hidden name
    // and anything below the first level stay refused.
    EXPECT_FALSE(KestroHelperConstants::isAllowedMoveSource(root / "Locked Files", home.home(), true));
    EXPECT_FALSE(KestroHelperConstants::isAllowedMoveSource(root / ".hidden", home.home(), true));
    EXPECT_FALSE(KestroHelperConstants::isAllowedMoveSource(root / "Packages/inner", home.home(), true));
    EXPECT_FALSE(KestroHelperConstants::isAllowedMoveSource(root / "Link/inner", home.home(), true));
}

}  // namespace
