/*
 * Checks which roots EverythingElseRootPlan lays out for a home, in what order and group, which
 * names they leave out and which are locked under limited access. Roots can nest, as Library and
 * the home do, so an outer root must name the children that have roots of their own, or their
 * bytes would count twice. The plan helper supplies the usual arguments and rootAt picks out one
 * root. Only the limited access test builds a home on disk; the others work on paths alone.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Services/EverythingElse/EverythingElseRootPlan.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using Group = EverythingElseGroup;
using Kind = EverythingElseMeasureRoot::Kind;

// The names are the entries of the home folder, which are handed in and not read from disk. The
// parent of the home serves as the users' folder. This helper takes names first, while roots takes
// them after the other users' homes.
std::vector<EverythingElseMeasureRoot> plan(const fs::path& home, ScanAccess access,
                                            const std::vector<std::string>& names = {},
                                            const std::vector<fs::path>& steam = {},
                                            const std::vector<fs::path>& others = {}) {
    return EverythingElseRootPlan::roots(home, access, steam, others, names, home.parent_path());
}

// Needs the kind as well as the path, since the home itself has two roots, hiddenChildren and
// childrenExcept. The result refers into the given vector, so never pass a temporary one. A
// missing root throws, which fails the test with its path.
const EverythingElseMeasureRoot& rootAt(const std::vector<EverythingElseMeasureRoot>& roots, const fs::path& url,
                                        Kind kind) {
    const auto found = std::find_if(roots.begin(), roots.end(),
                                    [&](const auto& root) { return root.url == url && root.kind == kind; });
    if (found == roots.end()) throw std::runtime_error("no root " + url.string());
    return *found;
}

TEST(EverythingElseRootPlan, FixedRootsComeInPlanOrder) {
    const fs::path home = "/Users/tester";
    const auto roots = plan(home, ScanAccess::full, {}, {"/Volumes/Games"}, {"/Users/Shared"});
    std::vector<std::pair<std::string, Group>> seen;
    for (const auto& root : roots) seen.emplace_back(root.url.string(), root.group);
    // The order is part of the check. The home is listed twice, first for its hidden entries under
    // developer and near the end for what remains under documents. Library comes after the folders
    // inside it that have their own roots.
    const std::vector<std::pair<std::string, Group>> expected{
        {"/Volumes/Games/steamapps/common", Group::otherApps},
        {"/Users/tester/Library/Application Support/JetBrains/Toolbox/apps", Group::otherApps},
        {"/Users/tester/Library/Application Support/itch/apps", Group::otherApps},
        {"/Users/Shared/Epic Games", Group::otherApps},
        {"/Users/tester/Pictures/Photos Library.photoslibrary", Group::mediaLibraries},
        {"/Users/tester/Pictures/Photo Booth Library", Group::mediaLibraries},
        {"/Users/tester/Movies/TV", Group::mediaLibraries},
        {"/Users/tester/Movies/iMovie Library.imovielibrary", Group::mediaLibraries},
        {"/Users/tester/Movies/iMovie Theater.theater", Group::mediaLibraries},
        {"/Users/tester/Music/Music", Group::mediaLibraries},
        {"/Users/tester/Music/GarageBand", Group::mediaLibraries},
        {"/Users/tester/Library/Mail", Group::mailAndMessages},
        {"/Users/tester/Library/Messages", Group::mailAndMessages},
        {"/Users/tester/Library/Caches", Group::protectedCaches},
        {"/Users/tester/Library/Developer", Group::developer},
        {"/Users/tester", Group::developer},
        {"/Users/tester/Library/Application Support", Group::appData},
        {"/Users/tester/Library/Containers", Group::appData},
        {"/Users/tester/Library/Group Containers", Group::appData},
        {"/Users/tester/Library", Group::appData},
        {"/Users/tester/Documents", Group::documents},
        {"/Users/tester/Desktop", Group::documents},
        {"/Users/tester/Downloads", Group::documents},
        {"/Users/tester/Movies", Group::documents},
        {"/Users/tester/Music", Group::documents},
        {"/Users/tester/Pictures", Group::documents},
        {"/Users/tester", Group::documents},
        {"/Users/Shared", Group::otherUsers},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(std::none_of(roots.begin(), roots.end(), [](const auto& root) { return root.isLockedWithoutAccess; }));
    EXPECT_EQ(rootAt(roots, home, Kind::hiddenChildren).group, Group::developer);
    EXPECT_EQ(rootAt(roots, home / "Library/Mail", Kind::whole).group, Group::mailAndMessages);
    // Excepted names are stored in lower case. Each of these seven has its own root in the list
    // above, so Library must not count it again.
    EXPECT_EQ(rootAt(roots, home / "Library", Kind::childrenExcept).exceptNames,
              (std::set<std::string>{"caches", "application support", "containers", "group containers", "mail",
                                     "messages", "developer"}));
}

TEST(EverythingElseRootPlan, CodeFoldersAreDeveloperRootsAndLeaveTheHomeRoot) {
    const fs::path home = "/Users/tester";
    // Known code folder names match in any case, and their roots keep the given spelling and
    // order, ahead of Library/Developer. The hidden .code and the ordinary Notes do not match.
    const auto roots = plan(home, ScanAccess::full, {"Code", ".code", "GitHub", "Notes", "projects"});
    std::vector<std::string> developer;
    for (const auto& root : roots)
        if (root.group == Group::developer && root.kind == Kind::children) developer.push_back(root.url.string());
    EXPECT_EQ(developer, (std::vector<std::string>{"/Users/tester/Code", "/Users/tester/GitHub",
                                                   "/Users/tester/projects", "/Users/tester/Library/Developer"}));
    const auto& homeRoot = rootAt(roots, home, Kind::childrenExcept);
    // Besides the code folders, the home root leaves out fixed names, among them applications,
    // which has no root in this plan.
    for (const auto* name : {"code", "github", "projects", "library", "applications", "documents", "pictures"})
        EXPECT_TRUE(homeRoot.exceptNames.contains(name)) << name;
    EXPECT_FALSE(homeRoot.exceptNames.contains(".code"));
    // An ordinary folder has no root of its own, so excepting it here would leave its bytes
    // uncounted.
    EXPECT_FALSE(homeRoot.exceptNames.contains("notes"));
}

TEST(EverythingElseRootPlan, OtherUserHomesLeaveOutHiddenEntriesAndTheCurrentUser) {
    // The trailing slash on the home must not keep tester from being recognised as the current
    // user.
    EXPECT_EQ(EverythingElseRootPlan::otherUserHomes("/Users", {"tester", ".localized", "Shared"}, "/Users/tester/"),
              (std::vector<fs::path>{"/Users/Shared"}));
    // The homes come back sorted by name, whatever order the entries had.
    EXPECT_EQ(EverythingElseRootPlan::otherUserHomes("/Users", {"zed", "anna", "tester"}, "/Users/tester"),
              (std::vector<fs::path>{"/Users/anna", "/Users/zed"}));
}

TEST(EverythingElseRootPlan, LimitedAccessLocksTheLibraryAndWhatALimitedWalkMayNotRead) {
    fixtures::TempHome machine;
    machine.makeMacStyleHome();
    const auto& home = machine.home();
    const auto limited = plan(home, ScanAccess::limited);
    // Readable as it is, the Library is still locked without full access.
    EXPECT_TRUE(rootAt(limited, home / "Library", Kind::childrenExcept).isLockedWithoutAccess);
    EXPECT_TRUE(rootAt(limited, home / "Library/Mail", Kind::whole).isLockedWithoutAccess);
    EXPECT_TRUE(rootAt(limited, home / "Pictures/Photos Library.photoslibrary", Kind::whole).isLockedWithoutAccess);
    EXPECT_TRUE(rootAt(limited, home / "Documents", Kind::children).isLockedWithoutAccess);
    // Locks are set per place: Movies and the hidden entries of the home stay open to a limited
    // walk, while Documents is closed.
    EXPECT_FALSE(rootAt(limited, home / "Movies", Kind::children).isLockedWithoutAccess);
    EXPECT_FALSE(rootAt(limited, home, Kind::hiddenChildren).isLockedWithoutAccess);

    // The same folders give no lock at all here, so the locks above come from the access level and
    // not from the state of the disk.
    const auto full = plan(home, ScanAccess::full);
    EXPECT_TRUE(std::none_of(full.begin(), full.end(), [](const auto& root) { return root.isLockedWithoutAccess; }));

    // A library bundle is off limits wherever it lies.
    EXPECT_FALSE(EverythingElseRootPlan::isReadableByLimitedWalk(home / "Movies/Photos Library.photoslibrary", home));
    // The ending decides, in any case of letters, so .THEATER is refused while a plain folder
    // beside it is allowed.
    EXPECT_FALSE(EverythingElseRootPlan::isReadableByLimitedWalk(home / "Movies/Old.THEATER", home));
    EXPECT_TRUE(EverythingElseRootPlan::isReadableByLimitedWalk(home / "Movies/Projects", home));
}

}  // namespace
}  // namespace vantorel
