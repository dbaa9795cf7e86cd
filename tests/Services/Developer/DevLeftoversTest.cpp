/*
 * Plants one leftover of each family in a temporary home, then runs the developer scan and the
 * deletion policy over the same paths. The scan decides what is listed, and the policy judges each
 * path again by itself, so the two have to agree on an untouched home. The tests then change the
 * disk, through links or a project that returns, and expect the policy to follow the new state.
 */
#include <gtest/gtest.h>

#include "Services/Developer/DevScanner.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "support/FakeProcesses.h"
#include "support/TempHome.h"

using namespace vantorel;
using DeletionSafetyPolicy::DeletionSafetyDecision;
namespace fs = std::filesystem;

namespace {

constexpr const char* uuid = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// A home holding one leftover of every family the developer scan knows,
// each old enough and unused.
class DevLeftovers : public ::testing::Test {
protected:
    // The families are told apart by content and age, so most leftovers come with a sibling or
    // reference that must stay unlisted or that proves the leftover unused.
    void SetUp() override {
        home.makeMacStyleHome();
        const auto now = std::chrono::system_clock::now();
        const auto old = [&](std::string_view relative) {
            home.setModificationTime(relative, now - std::chrono::hours(48));
        };

        // The entry points at code/deleted, which is not created here. That absence is what makes
        // it a leftover.
        home.writeFile("Library/Application Support/Code/User/workspaceStorage/abc/workspace.json",
                       R"({"folder":"file://)" + home.path("code/deleted").string() + R"("})");

        for (const char* version : {"2.0.9", "2.0.10", "2.1.0"})
            home.writeFile(std::string(".local/share/claude/versions/") + version + "/claude", "x");
        // The link keeps 2.0.10 in use and 2.1.0 is newer, which leaves 2.0.9 as the one expected
        // row. As plain text 2.0.9 would sort after 2.0.10, so the versions need comparing by
        // number.
        home.makeFolder(".local/bin");
        home.makeSymlink(".local/bin/claude", "../share/claude/versions/2.0.10/claude");
        home.writeFile(".claude/downloads/claude-2.0.9-darwin-arm64", "x");
        old(".claude/downloads/claude-2.0.9-darwin-arm64");

        // The file is aged as well as its folder, and both after the write, because creating a
        // file refreshes the time of the folder around it.
        home.writeFile(".local/share/cursor-agent/versions/.tmp-x/file", "x");
        old(".local/share/cursor-agent/versions/.tmp-x/file");
        old(".local/share/cursor-agent/versions/.tmp-x");

        // With two versions installed, the older 25.2.9519653 is the one expected to be offered.
        for (const char* ndk : {"25.2.9519653", "26.1.10909125"})
            home.writeFile(std::string("Library/Android/sdk/ndk/") + ndk + "/source.properties", "x");
        home.writeFile("Library/Android/sdk/system-images/android-33/default/x86_64/system.img", "x");

        // The v4 profile carries the migration file, so v3 beside it counts as the old one.
        home.writeFile("Library/Application Support/Figma/DesktopProfile/v3/data", "x");
        home.writeFile("Library/Application Support/Figma/DesktopProfile/v4/FigmaProfileMigrated", "x");
        old("Library/Application Support/Figma/DesktopProfile/v3/data");

        // The link file leads to a playwright-core package whose browsers.json asks for chromium
        // 1105. The installed 1091 is therefore wanted by no linked project.
        home.writeFile("Library/Caches/ms-playwright/chromium-1091/chrome", "x");
        home.writeFile("code/web/node_modules/playwright-core/browsers.json",
                       R"({"browsers":[{"name":"chromium","revision":"1105"}]})");
        home.writeFile("Library/Caches/ms-playwright/.links/web",
                       home.path("code/web/node_modules/playwright-core").string());

        // The worktrees folder exists but has no feature entry, so the .git file written next
        // points at nothing and the worktree is orphaned.
        home.makeFolder("code/repo/.git/worktrees");
        home.writeFile(".cursor/worktrees/app/feature/.git",
                       "gitdir: " + home.path("code/repo/.git/worktrees/feature").string());
        home.writeFile(".cursor/projects/var-folders-ab-T-" + std::string(uuid) + "/state", "x");
    }

    // Indexes the scan's rows by name. Should two rows share a name, the later one replaces the
    // earlier.
    std::map<std::string, std::vector<fs::path>> rows(ScanAccess access) const {
        std::map<std::string, std::vector<fs::path>> found;
        for (const auto& row : DevScanner::make()->scanGlobalCachePlaceholders(access).rows)
            found[row.toolName] = row.paths;
        return found;
    }

    fixtures::TempHome home;
    // The process list holds a lone bash, so no tool planted in the home appears to be running.
    fixtures::FakeProcesses processes{{{1, "/usr/bin/bash", "/"}}};
};

}  // namespace

TEST_F(DevLeftovers, ADeveloperScanListsARowOfEveryFamily) {
    const auto found = rows(ScanAccess::full);
    const std::map<std::string, fs::path> expected{
        {"VS Code Old Workspace Data", home.path("Library/Application Support/Code/User/workspaceStorage/abc")},
        {"Old Claude Code Versions", home.path(".local/share/claude/versions/2.0.9")},
        {"Cursor Agent Install Leftovers", home.path(".local/share/cursor-agent/versions/.tmp-x")},
        {"Old Claude Code Downloads", home.path(".claude/downloads/claude-2.0.9-darwin-arm64")},
        {"Android NDK 25.2.9519653", home.path("Library/Android/sdk/ndk/25.2.9519653")},
        {"Unused Android System Images", home.path("Library/Android/sdk/system-images/android-33/default/x86_64")},
        {"Old Figma Profiles", home.path("Library/Application Support/Figma/DesktopProfile/v3")},
        {"Unused Playwright Browsers", home.path("Library/Caches/ms-playwright/chromium-1091")},
        {"Orphaned Git Worktrees", home.path(".cursor/worktrees/app/feature")},
        {"Cursor Agent Leftovers", home.path(".cursor/projects/var-folders-ab-T-" + std::string(uuid))},
    };
    // Looks up the expected rows one by one, so further rows in the scan do not fail the test.
    for (const auto& [label, path] : expected) {
        const auto row = found.find(label);
        ASSERT_NE(row, found.end()) << label;
        EXPECT_EQ(row->second, std::vector<fs::path>{path}) << label;
        // What the scan offered passes the deletion policy; the same item
        // reached through a link below the home folder does not.
        EXPECT_EQ(DeletionSafetyPolicy::evaluate(path), DeletionSafetyDecision::allowed) << label;
        EXPECT_TRUE(DeletionSafetyPolicy::isOfferedForCleanup(path)) << label;
    }

    // The alias leads back to the home itself, so the same item gets a second spelling, such as
    // alias/.claude/downloads.
    home.makeSymlink("alias", home.home());
    for (const auto& [label, path] : expected) {
        const auto linked = home.path("alias") / fs::relative(path, home.home());
        // Either check may be the one that refuses. What must not happen is that both accept the
        // linked path.
        EXPECT_FALSE(DeletionSafetyPolicy::evaluate(linked) == DeletionSafetyDecision::allowed &&
                     DeletionSafetyPolicy::isOfferedForCleanup(linked))
            << label;
    }

    // These two families are left out entirely when access is limited.
    const auto limited = rows(ScanAccess::limited);
    EXPECT_FALSE(limited.contains("Orphaned Git Worktrees"));
    EXPECT_FALSE(limited.contains("Cursor Agent Leftovers"));
}

TEST_F(DevLeftovers, AnEditorEntryWhoseProjectCameBackIsRefusedAtDeletion) {
    const auto entry = home.path("Library/Application Support/Code/User/workspaceStorage/abc");
    ASSERT_TRUE(DeletionSafetyPolicy::isOfferedForCleanup(entry));
    // Once the project folder exists again the entry is no longer orphaned. The earlier yes must
    // not be remembered, since the disk can change between scan and deletion.
    home.makeFolder("code/deleted");
    EXPECT_FALSE(DeletionSafetyPolicy::isOfferedForCleanup(entry));

    // Reached through a link inside the editor's own folders.
    fs::rename(home.path("Library/Application Support/Code"), home.path("moved-code"));
    home.makeSymlink("Library/Application Support/Code", home.path("moved-code"));
    // Deleting the project again restores the state that was accepted at the start, so the link is
    // now the sole reason left for a refusal.
    fs::remove_all(home.path("code/deleted"));
    EXPECT_NE(DeletionSafetyPolicy::evaluate(entry), DeletionSafetyDecision::allowed);
    EXPECT_FALSE(DeletionSafetyPolicy::isOfferedForCleanup(entry));
}
