/*
 * Checks how a folder leads to its git directory, how the nearest enclosing repository is found,
 * and whether a linked worktree is still registered with its repository. The repository tests lay
 * out .git folders, files and links in a temporary home and ask about paths in it. The last test
 * covers the working directories of running processes, read through a shared table that it
 * replaces and then resets.
 */
#include <gtest/gtest.h>

#include "Services/DevPolicies/GitRepositoryFinder.h"
#include "Services/DevPolicies/ProcessWorkingDirectories.h"
#include "support/TempHome.h"
#include "support/FixedWorkingDirectories.h"

using namespace vantorel;
namespace fs = std::filesystem;

TEST(GitRepositoryFinder, FindsTheGitDirectoryOfFoldersAndOfGitdirFiles) {
    fixtures::TempHome home;
    home.makeFolder("plain/.git");
    // The key is matched in any case and the blanks and line breaks around the line are dropped,
    // while the path keeps its own capitals.
    home.writeFile("linked/.git", "\n  GITDIR: ../store/Worktrees/Linked  \n");
    home.writeFile("absolute/.git", "gitdir: /elsewhere/x\n");
    // A key followed only by blanks gives no directory, the same answer as a file without the key.
    home.writeFile("empty/.git", "gitdir:   \n");
    home.writeFile("noline/.git", "something else\n");
    struct Case {
        const char* repository;
        std::optional<fs::path> gitDir;
    };
    // A relative target is joined to the folder that holds the .git file and is not normalised, so
    // ".." stays in the expected path.
    const Case cases[] = {
        {"plain", home.path("plain/.git")},
        {"linked", fs::path(home.path("linked").string() + "/../store/Worktrees/Linked")},
        {"absolute", fs::path("/elsewhere/x")},
        {"empty", std::nullopt},
        {"noline", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GitRepositoryFinder::gitDirectory(home.path(c.repository)), c.gitDir) << c.repository;
}

TEST(GitRepositoryFinder, TheEnclosingRepositoryIsTheNearestFolderWithAGitEntry) {
    fixtures::TempHome home;
    home.makeFolder("repo/.git");
    home.makeFolder("repo/sub/deeper");
    // The target is meaningless here, since the mere presence of a .git entry marks the folder.
    home.writeFile("repo/sub/nested/.git", "gitdir: x");
    home.makeSymlink("linkrepo/.git", home.path("nowhere"));  // a dangling link still marks a repository
    EXPECT_EQ(GitRepositoryFinder::enclosingRepository(home.path("repo/sub/deeper")), home.path("repo"));
    EXPECT_EQ(GitRepositoryFinder::enclosingRepository(home.path("repo")), home.path("repo"));
    // The folder x does not exist, yet the upward search still works and stops at nested before it
    // reaches repo.
    EXPECT_EQ(GitRepositoryFinder::enclosingRepository(home.path("repo/sub/nested/x")), home.path("repo/sub/nested"));
    EXPECT_EQ(GitRepositoryFinder::enclosingRepository(home.path("linkrepo/a")), home.path("linkrepo"));
    // The fixture itself may lie inside a checkout; a path at the top has no repository.
    EXPECT_EQ(GitRepositoryFinder::enclosingRepository("/vantorel-nowhere/a"), std::nullopt);
}

TEST(GitWorktreeRegistration, AWorktreeIsRegisteredWhileItsAdministrativeFolderPointsBack) {
    fixtures::TempHome home;
    using State = GitWorktreeRegistration::State;
    // Registration needs two pointers that agree: wt/.git names this folder, and the gitdir file
    // in this folder names wt/.git.
    const auto admin = home.path("repo/.git/worktrees/wt");
    home.writeFile("wt/.git", "gitdir: " + admin.string() + "\n");
    home.writeFile("repo/.git/worktrees/wt/gitdir", home.path("wt/.git").string() + "\n");
    EXPECT_EQ(GitWorktreeRegistration::state(home.path("wt")), State::registered);

    // The administrative folder still exists but now points to another worktree, which is enough
    // to orphan wt.
    home.writeFile("repo/.git/worktrees/wt/gitdir", home.path("other/.git").string());
    home.writeFile("other/.git", "gitdir: x");
    EXPECT_EQ(GitWorktreeRegistration::state(home.path("wt")), State::orphaned);

    fs::remove_all(admin);
    EXPECT_EQ(GitWorktreeRegistration::state(home.path("wt")), State::orphaned);

    const auto volumes = home.roots().volumes;
    // The target lies on a drive that is not mounted, so its absence proves nothing and the state
    // stays open instead of orphaned.
    home.writeFile("drive/.git", "gitdir: " + (volumes / "Gone/repo/.git/worktrees/x").string());
    EXPECT_EQ(GitWorktreeRegistration::state(home.path("drive")), State::undetermined);
    home.makeFolder("repo2/.git");
    EXPECT_EQ(GitWorktreeRegistration::state(home.path("repo2")), State::undetermined) << "not a linked worktree";
}

TEST(ProcessWorkingDirectories, ReadsTheInstalledTableAndTellsAnUnreadableList) {
    // Four processes give two directories: "/" and the empty path are dropped, the trailing slash
    // is cut and "/./" is collapsed.
    ProcessWorkingDirectories::setShared(std::make_shared<ProcessWorkingDirectories::FixedTable>(
        std::map<int32_t, std::string>{{1, "/"}, {2, "/Users/a/app/"}, {3, ""}, {4, "/Users/a/./b"}}));
    EXPECT_EQ(ProcessWorkingDirectories::allDirectories(), (std::set<std::string>{"/Users/a/app", "/Users/a/b"}));
    // An empty optional stands for a list that could not be read. Only allDirectoriesIfReadable
    // passes that on; allDirectories turns it into an empty set, which looks like no processes at
    // all.
    ProcessWorkingDirectories::setShared(std::make_shared<ProcessWorkingDirectories::FixedTable>(std::nullopt));
    EXPECT_EQ(ProcessWorkingDirectories::allDirectoriesIfReadable(), std::nullopt);
    EXPECT_TRUE(ProcessWorkingDirectories::allDirectories().empty());
    // Brings back the live table, which the checks below need; the fixed one would otherwise stay
    // shared.
    ProcessWorkingDirectories::setShared(nullptr);
    // The live table sees this process, which always has a working directory.
    const auto live = ProcessWorkingDirectories::allDirectoriesIfReadable();
    ASSERT_TRUE(live.has_value());
    // The root directory is left out of the set, as in the fixed table above, so a run started
    // from "/" has to be accepted separately.
    EXPECT_TRUE(live->contains(fs::current_path().string()) || fs::current_path() == "/");
}
