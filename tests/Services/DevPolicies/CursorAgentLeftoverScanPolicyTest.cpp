/*
 * Checks which folders under .cursor/projects are leftovers of temporary workspaces or empty
 * windows. A folder's slug, derived from the workspace path or a numeric window id, decides
 * whether it can be junk at all; after that, anything still using it holds it back. The scan takes
 * its knowledge from the LiveContext the tests edit, whereas the allow list gets only paths and
 * looks at the process table and storage.json itself. The fixture therefore carries both a live
 * context and fake processes.
 */
#include <gtest/gtest.h>

#include "Services/DevPolicies/CursorAgentLeftoverScanPolicy.h"
#include "support/FakeProcesses.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace CursorPolicy = CursorAgentLeftoverScanPolicy;
using CursorPolicy::SnapshotStatus;

namespace {

constexpr const char* uuid = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
constexpr const char* cursorExecutable = "/opt/Cursor/cursor";

class CursorLeftovers : public ::testing::Test {
protected:
    void SetUp() override {
        home.makeFolder("tmp-user");
        home.makeFolder("tmp-system");
        // Both snapshots start as available and empty, meaning that it is known that nothing is in
        // use. An unavailable one holds folders back.
        live.cursorProcessSnapshot = SnapshotStatus::available;
        live.windowsSnapshot = SnapshotStatus::available;
        // The temporary folders lie inside the test home, so a test can create or remove the
        // workspace a slug stands for.
        live.temporaryDirectory = home.path("tmp-user");
        live.systemTemporaryDirectory = home.path("tmp-system");
    }
    fs::path project(const std::string& slug) const { return home.makeFolder(".cursor/projects/" + slug); }
    std::vector<fs::path> offered() const { return CursorPolicy::unusedJunkProjectNamespaces(home.home(), live); }
    bool whitelisted(const std::string& slug) const {
        // Nothing from live is passed on, so changing that context does not affect this answer.
        // Tests steer it through processes and writeStorage.
        return CursorPolicy::isWhitelistedPath(home.path(".cursor/projects/" + slug).string(), home.homePath());
    }
    void writeStorage(const std::string& json) const {
        home.writeFile("Library/Application Support/Cursor/User/globalStorage/storage.json", json);
    }

    fixtures::TempHome home;
    fixtures::FakeProcesses processes;
    CursorPolicy::LiveContext live;
};

}  // namespace

// A "tmp-" slug needs a UUID, so "tmp-scratch" is kept, while the var-folders form passes without
// one. Of the numbers, 13 digits pass and 9 do not. The escaped entry is ten Arabic-Indic digits
// of two bytes each, which count as digits here.
TEST_F(CursorLeftovers, SlugsOfTemporaryWorkspacesAndEmptyWindowsAreJunk) {
    const std::pair<std::string, bool> cases[] = {
        {std::string("var-folders-ab-cdef-T-") + uuid, true},
        {"var-folders-ab-cdef-T", true},
        {"private-var-folders-ab-cdef-T", true},
        {std::string("private-tmp-") + uuid, true},
        {std::string("tmp-") + uuid, true},
        {"tmp-scratch", false},
        {"1712345678901", true},
        {"123456789", false},
        {"\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5\xd9\xa6\xd9\xa7\xd9\xa8\xd9\xa9\xd9\xa0", true},
        {"Users-me-my-app", false},
        {std::string(".var-folders-") + uuid, false},
    };
    for (const auto& [slug, junk] : cases) EXPECT_EQ(CursorPolicy::isJunkProjectSlug(slug), junk) << slug;
    // Slashes and underscores both become hyphens, so "/private/tmp/my/dir" would give the same
    // slug. A slug cannot be turned back into one certain path.
    EXPECT_EQ(CursorPolicy::encodedProjectSlug("/private/tmp/my_dir"), "private-tmp-my-dir");
}

TEST_F(CursorLeftovers, ANamespaceIsOfferedOnlyWhenNothingUsesIt) {
    const auto gone = project(std::string("var-folders-ab-cdef-T-") + uuid);
    project("Users-me-my-app");
    project("123456789");
    EXPECT_EQ(offered(), std::vector<fs::path>{gone});

    // The UUID at the end of the slug is looked up in the user's temporary folder, and finding it
    // there keeps the project.
    home.makeFolder("tmp-user/" + std::string(uuid));
    EXPECT_TRUE(offered().empty()) << "its temporary folder is still there";
    fs::remove(home.path("tmp-user/" + std::string(uuid)));

    // A Cursor process working in the folder keeps it, even though it is gone.
    const auto systemSlug = std::string("private-tmp-") + uuid;
    const auto systemProject = project(systemSlug);
    // Only the second project is held back by this process; the first has another temporary folder
    // and stays on offer.
    live.processWorkingDirectories = {"/private/tmp/" + std::string(uuid)};
    EXPECT_EQ(offered(), std::vector<fs::path>{gone});
    live.processWorkingDirectories = {"/tmp/" + std::string(uuid)};
    EXPECT_EQ(offered(), std::vector<fs::path>{gone}) << "both spellings of the temporary folder";
    live.processWorkingDirectories.clear();
    const auto both = offered();
    // Compared as sets, so the test does not depend on the order of the two.
    EXPECT_EQ(std::set<fs::path>(both.begin(), both.end()), (std::set<fs::path>{systemProject, gone}));

    live.cursorProcessSnapshot = SnapshotStatus::unavailable;
    EXPECT_TRUE(offered().empty()) << "without Cursor's processes nothing is offered";
}

// A numeric slug has no workspace folder to look for, so only the window state can tell whether it
// is in use.
TEST_F(CursorLeftovers, ANumericSlugWaitsForTheWindowState) {
    const auto empty = project("1712345678901");
    // The id equals the slug, which means that the empty window still has a backup.
    live.emptyWindowBackupIDs = {"1712345678901"};
    EXPECT_TRUE(offered().empty());
    live.emptyWindowBackupIDs.clear();
    EXPECT_EQ(offered(), std::vector<fs::path>{empty});

    // With Cursor running and its windows unreadable, the id might belong to an open window, so an
    // empty backup list is not enough.
    live.cursorIsRunning = true;
    live.windowsSnapshot = SnapshotStatus::unavailable;
    EXPECT_TRUE(offered().empty());

    // From here the allow list is tested, which depends on the fake process table. An empty object
    // in storage.json is a readable state without windows and lets the folder through; once Cursor
    // has stopped, the file may be missing.
    processes.set({{40, cursorExecutable, "/"}});
    EXPECT_FALSE(whitelisted("1712345678901")) << "Cursor runs and storage.json is missing";
    writeStorage("{}");
    EXPECT_TRUE(whitelisted("1712345678901"));
    processes.set({});
    fs::remove(home.path("Library/Application Support/Cursor/User/globalStorage/storage.json"));
    EXPECT_TRUE(whitelisted("1712345678901"));
}

TEST_F(CursorLeftovers, TheWindowStateNamesOpenAndBackedUpFolders) {
    writeStorage(R"({"backupWorkspaces":{"folders":[{"folderUri":"file:///Users/me/my%20app"},
                                                     {"folderUri":"vscode-remote://ssh/x"}],
                                          "emptyWindows":[{"backupFolder":"1712345678901"},{"backupFolder":""}]},
                     "windowsState":{"openedWindows":[{"folderUri":"file:///private/tmp/a_b/"},
                                                      {"workspaceIdentifier":{"id":"x"}, "folder":"/w/./x"}]}})");
    const auto windows = CursorPolicy::readOpenWindows(home.path("Library/Application Support/Cursor"));
    EXPECT_EQ(windows.status, SnapshotStatus::available);
    // "%20" is decoded, the slash at the end is dropped and "/w/./x" is normalised. The remote URI
    // names no local folder and is left out, as is the empty backup id.
    EXPECT_EQ(windows.folders, (std::set<std::string>{"/Users/me/my app", "/private/tmp/a_b", "/w/x"}));
    EXPECT_EQ(windows.emptyWindowIDs, std::set<std::string>{"1712345678901"});
    // Valid JSON, but a list instead of an object, so the state counts as unknown and not as
    // having no windows.
    writeStorage("[1]");
    EXPECT_EQ(CursorPolicy::readOpenWindows(home.path("Library/Application Support/Cursor")).status,
              SnapshotStatus::unavailable);
}

TEST_F(CursorLeftovers, TheAllowListTakesOnlyJunkNamespacesReachedWithoutLinks) {
    project(std::string("tmp-") + uuid);
    project("Users-me-my-app");
    EXPECT_TRUE(whitelisted(std::string("tmp-") + uuid));
    EXPECT_FALSE(whitelisted("Users-me-my-app"));
    // Only a direct child of the projects folder is accepted, even when the path runs through a
    // junk slug.
    EXPECT_FALSE(whitelisted(std::string("tmp-") + uuid + "/sub"));
    EXPECT_FALSE(CursorPolicy::isWhitelistedPath(home.path(".cursor/projects").string(), home.homePath()));
    EXPECT_TRUE(CursorPolicy::looksLikeCursorLeftoverPath(home.path(".cursor/projects/x").string(), home.homePath()));
    // "projectsx" begins with the same letters but is another folder, so the comparison has to
    // respect path components.
    EXPECT_FALSE(CursorPolicy::looksLikeCursorLeftoverPath(home.path(".cursor/projectsx").string(), home.homePath()));

    // The link's target holds the same junk slug, so the link alone explains the refusals. The
    // real .cursor is moved aside first because the link needs its name.
    home.makeFolder("elsewhere/projects/" + std::string("tmp-") + uuid);
    fs::rename(home.path(".cursor"), home.path("old-cursor"));
    home.makeSymlink(".cursor", home.path("elsewhere"));
    EXPECT_FALSE(whitelisted(std::string("tmp-") + uuid));
    EXPECT_FALSE(CursorPolicy::passesImmediateTrashBoundary(
        home.path(".cursor/projects/tmp-" + std::string(uuid)).string(), home.homePath()));
}

TEST_F(CursorLeftovers, TheProcessSnapshotSeesOnlyCursorsProcesses) {
    processes.set({{1, "/usr/bin/bash", "/home/me/other"}, {2, cursorExecutable, "/tmp/x/"}});
    auto snapshot = CursorProcessWorkingDirectories::snapshot();
    EXPECT_EQ(snapshot.status, SnapshotStatus::available);
    // The shell's folder is left out, and "/tmp/x/" loses its last slash, so it can be compared
    // with workspace paths.
    EXPECT_EQ(snapshot.workingDirectories, std::set<std::string>{"/tmp/x"});

    // An empty working directory stands for one that could not be read.
    processes.set({{2, cursorExecutable, ""}});
    EXPECT_EQ(CursorProcessWorkingDirectories::snapshot().status, SnapshotStatus::unavailable)
        << "Cursor runs but no working directory can be read";
    processes.unreadable();
    EXPECT_EQ(CursorProcessWorkingDirectories::snapshot().status, SnapshotStatus::unavailable);
    // No Cursor process is a known state with nothing in use, unlike a table that cannot be read.
    processes.set({{1, "/usr/bin/bash", "/"}});
    EXPECT_EQ(CursorProcessWorkingDirectories::snapshot().status, SnapshotStatus::available);
}
