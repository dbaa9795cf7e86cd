/*
 * Builds agent leftovers in a temporary home and puts the live agentLeftoverMayProceed rule to
 * each, changing the disk between two questions so that the answer has to follow the repository's
 * present state.
 */
#include <gtest/gtest.h>

#include "Services/Deletion/DeletionRules.h"
#include "support/FakeProcesses.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

// The last word before a coding agent's leftover goes to the Trash.
TEST(AgentLeftoverBoundary, AWorktreeGoesOnlyWhileItsRepositoryForgetsIt) {
    fixtures::TempHome home;
    fixtures::FakeProcesses processes;
    const auto mayProceed = CacheSafetyRules::live().agentLeftoverMayProceed;
    // The worktrees folder holds no feature entry yet, so the worktree's gitdir line points at
    // nothing and the first answer is yes.
    home.makeFolder("repo/.git/worktrees");
    const auto worktree = home.path(".cursor/worktrees/app/feature");
    home.writeFile(".cursor/worktrees/app/feature/.git",
                   "gitdir: " + home.path("repo/.git/worktrees/feature").string());
    EXPECT_TRUE(mayProceed(worktree, home.home()));
    home.writeFile("repo/.git/worktrees/feature/gitdir", worktree.string() + "/.git");
    EXPECT_FALSE(mayProceed(worktree, home.home())) << "registered again after the scan";

    const auto junk = home.makeFolder(".cursor/projects/var-folders-x");
    const auto project = home.makeFolder(".cursor/projects/Users-me-app");
    EXPECT_TRUE(mayProceed(junk, home.home()));
    EXPECT_FALSE(mayProceed(project, home.home()));
    // A path outside the agent's folders is let through by this rule, though nothing exists there.
    EXPECT_TRUE(mayProceed(home.path("Library/Caches/com.example"), home.home()));
}
