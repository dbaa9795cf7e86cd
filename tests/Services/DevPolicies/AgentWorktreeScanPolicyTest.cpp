/*
 * Checks which agent worktrees count as forgotten, on a temporary home with one repository. A
 * worktree here is a folder whose .git file points to a folder under repo/.git/worktrees, and it
 * is orphaned until a gitdir file there names it again. Running processes, open workspaces and
 * lock files each hold back the offer. The later tests cover how candidates are collected and
 * which paths the allow lists and the final trash check accept.
 */
#include <gtest/gtest.h>

#include "Services/DevPolicies/AgentWorktreeScanPolicy.h"
#include "support/FakeProcesses.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace WorktreePolicy = AgentWorktreeScanPolicy;

namespace {

class AgentWorktrees : public ::testing::Test {
protected:
    // The worktrees folder starts empty, so a worktree made by the helper below has no
    // registration.
    void SetUp() override { home.makeFolder("repo/.git/worktrees"); }

    // A linked worktree of "repo" whose registration is gone.
    fs::path worktree(const std::string& relative) const {
        // The last path component names the registration: ".cursor/worktrees/app/feature" points
        // to repo/.git/worktrees/feature. Two worktrees ending in the same name would share it.
        const auto name = fs::path(relative).filename().string();
        home.writeFile(relative + "/.git", "gitdir: " + home.path("repo/.git/worktrees/" + name).string() + "\n");
        home.writeFile(relative + "/README", "x");
        return home.path(relative);
    }
    // Git links both ways: the worktree's .git names the administrative folder, and the gitdir
    // file there names that .git. Writing the second half makes the worktree registered.
    void registerAgain(const std::string& relative) const {
        const auto name = fs::path(relative).filename().string();
        home.writeFile("repo/.git/worktrees/" + name + "/gitdir", home.path(relative).string() + "/.git\n");
    }
    // The process list is present and holds only a folder outside the home. Leaving it as nullopt
    // would mean an unreadable list, for which nothing is offered.
    WorktreePolicy::LiveContext idle() const { return {std::set<std::string>{"/usr"}, {}}; }
    std::vector<fs::path> orphaned(const WorktreePolicy::LiveContext& live) const {
        return WorktreePolicy::orphanedWorktrees(home.home(), WorktreePolicy::claudeCodeProjects(home.home()), live);
    }

    fixtures::TempHome home;
};

}  // namespace

TEST_F(AgentWorktrees, AForgottenIdleUnlockedWorktreeIsOffered) {
    const auto feature = worktree(".cursor/worktrees/app/feature");
    EXPECT_EQ(orphaned(idle()), std::vector<fs::path>{feature});

    registerAgain(".cursor/worktrees/app/feature");
    EXPECT_TRUE(orphaned(idle()).empty()) << "its repository lists it again";
}

TEST_F(AgentWorktrees, AWorktreeInUseOrLockedIsKept) {
    const auto feature = worktree(".cursor/worktrees/app/feature");
    auto live = idle();
    // The src folder is never created: a working directory below the worktree counts by its path.
    live.processWorkingDirectories->insert(feature.string() + "/src");
    EXPECT_TRUE(orphaned(live).empty()) << "a terminal works inside it";
    live = idle();
    live.openWorkspacePaths = {feature.string()};
    EXPECT_TRUE(orphaned(live).empty()) << "open in a Cursor window";
    EXPECT_TRUE(orphaned({std::nullopt, {}}).empty()) << "unreadable process list";

    // Its administrative folder now names another checkout: still forgotten,
    // and the place where git keeps its locks.
    home.writeFile("other/.git", "gitdir: elsewhere");
    home.writeFile("repo/.git/worktrees/feature/gitdir", home.path("other/.git").string());
    // Proves that the worktree is offered without a lock. Otherwise the loop below could pass for
    // an unrelated reason.
    ASSERT_EQ(orphaned(idle()), std::vector<fs::path>{feature});
    // Each lock file is removed again at the end of its round, so each one must hold back the
    // worktree alone.
    for (const char* lock : {"index.lock", "HEAD.lock", "locked"}) {
        home.writeFile("repo/.git/worktrees/feature/" + std::string(lock), "");
        EXPECT_TRUE(orphaned(idle()).empty()) << lock;
        fs::remove(home.path("repo/.git/worktrees/feature/" + std::string(lock)));
    }
}

TEST_F(AgentWorktrees, CandidatesAreLeavesOfHomeRootsThenClaudeProjectWorktrees) {
    // A hidden folder beside the worktree, which must not turn up as a candidate.
    home.makeFolder(".cursor/worktrees/app/.git");
    const auto feature = worktree(".cursor/worktrees/app/feature");
    const auto single = worktree(".codex/worktrees/single");
    const auto claude = worktree("code/web/.claude/worktrees/fix");
    // Four entries lead to one project: "/etc" lies outside the home, "code/./web" is the same
    // folder as "code/web" once normalised, and the number under "bad" is no path.
    home.writeFile(".claude.json", R"({"projects":{")" + home.path("code/web").string() +
                                       R"(":{}, "/etc":{}}, "githubRepoPaths":{"o/web":[")" +
                                       home.path("code/./web").string() + R"("], "bad":[1]}})");
    EXPECT_EQ(WorktreePolicy::claudeCodeProjects(home.home()), std::vector<fs::path>{home.path("code/web")});
    // The app folder only groups worktrees and is not listed, while "single" sits directly under
    // its root and is. Project worktrees come last.
    EXPECT_EQ(WorktreePolicy::candidates(home.home(), WorktreePolicy::claudeCodeProjects(home.home())),
              (std::vector<fs::path>{feature, single, claude}));
}

TEST_F(AgentWorktrees, TheAllowListsTakeWorktreeShapesReachedWithoutLinks) {
    worktree(".codex/worktrees/a/b");
    worktree("code/web/.claude/worktrees/fix");
    // Here .git is a folder, as in a full clone, so the path has the right place but is not a
    // linked worktree.
    home.makeFolder("code/web/.claude/worktrees/clone/.git");
    const std::string h = home.homePath();
    const struct {
        std::string path;
        bool homeRoot;
        bool project;
    } cases[] = {
        {h + "/.codex/worktrees/a/b", true, false},
        {h + "/.codex/worktrees/a/b/c", false, false},
        {h + "/.codex/worktrees/.hidden", false, false},
        {h + "/.codex/worktrees//a", false, false},
        {h + "/.codex/worktrees/missing", false, false},
        {h + "/code/web/.claude/worktrees/fix", false, true},
        {h + "/code/web/.claude/worktrees/clone", false, false},
    };
    // Both lists are asked about every path, which shows that neither accepts what belongs to the
    // other.
    for (const auto& c : cases) {
        EXPECT_EQ(WorktreePolicy::isWhitelistedHomeRootPath(c.path, h), c.homeRoot) << c.path;
        EXPECT_EQ(WorktreePolicy::isWhitelistedProjectWorktreePath(c.path, h), c.project) << c.path;
    }
    EXPECT_TRUE(WorktreePolicy::passesImmediateTrashBoundary(h + "/.codex/worktrees/a/b", h));
    // The path has not changed, only the registration on disk, so the trash check must read the
    // current state and cannot rest on the path's shape.
    registerAgain(".codex/worktrees/a/b");
    EXPECT_FALSE(WorktreePolicy::passesImmediateTrashBoundary(h + "/.codex/worktrees/a/b", h));

    // A home root that is a link to somewhere else.
    worktree("elsewhere/worktrees/x/y");
    // The folder behind the link is a proper unregistered worktree, so the link is what makes both
    // checks refuse.
    home.makeSymlink(".t3", home.path("elsewhere"));
    EXPECT_FALSE(WorktreePolicy::isWhitelistedHomeRootPath(h + "/.t3/worktrees/x/y", h));
    EXPECT_FALSE(WorktreePolicy::passesImmediateTrashBoundary(h + "/.t3/worktrees/x/y", h));
}
