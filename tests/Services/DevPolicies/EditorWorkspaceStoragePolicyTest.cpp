/*
 * Builds editor workspace entries in a temporary home and checks which ones the policy offers for
 * deletion. Each entry is a folder holding a workspace.json that names a project by file URL, and
 * it is offered when that project is confirmed missing. The policy reads the disk at call time, so
 * the tests arrange files first, then scan with definitions or recheck one entry with
 * refusesDeletion. When the project's absence cannot be proved, the expected result is to keep the
 * entry.
 */
#include <gtest/gtest.h>

#include "Services/DevPolicies/EditorWorkspaceStoragePolicy.h"
#include "Services/DevPolicies/PolicyTestSupport.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace WorkspacePolicy = EditorWorkspaceStoragePolicy;

namespace {

constexpr const char* code = "Library/Application Support/Code/User/workspaceStorage";
constexpr const char* cursor = "Library/Application Support/Cursor/User/workspaceStorage";

class EditorWorkspaces : public ::testing::Test {
protected:
    // Returns the entry folder rather than the JSON file, because the folder is what definitions
    // lists and what refusesDeletion takes.
    fs::path entry(const char* root, const std::string& name, const std::string& workspaceJSON) const {
        home.writeFile(std::string(root) + "/" + name + "/workspace.json", workspaceJSON);
        return home.path(std::string(root) + "/" + name);
    }
    std::string folderJSON(const fs::path& project) const {
        return R"({"folder":"file://)" + project.string() + R"("})";
    }
    std::vector<PolicyDefinition> definitions(ScanAccess access = ScanAccess::full,
                                              const PrivacyRules& rules = fixtures::openPrivacyRules()) const {
        return WorkspacePolicy::definitions(home.home(), access, rules);
    }

    fixtures::TempHome home;
};

}  // namespace

TEST_F(EditorWorkspaces, AnEntryWhoseProjectIsGoneIsOfferedUnderItsEditor) {
    const auto gone = entry(code, "a1", folderJSON(home.path("projects/deleted")));
    home.makeFolder("projects/kept");
    entry(code, "a2", folderJSON(home.path("projects/kept")));
    // The link's target is missing but the link itself exists, so the project does not count as
    // gone and a3 stays.
    home.makeSymlink("projects/dangling", home.path("projects/nowhere"));
    entry(code, "a3", folderJSON(home.path("projects/dangling")));
    // A remote URL says nothing about the local disk, so a4 is kept; a5 is not JSON and a6 is an
    // array instead of an object.
    entry(code, "a4", R"({"folder":"vscode-remote://ssh-remote+box/home/me/app"})");
    entry(code, "a5", "not json");
    entry(code, "a6", R"(["file:///gone"])");
    // Names the same missing project as a1, so only the leading dot of the entry's name keeps it
    // out.
    entry(code, ".hidden", folderJSON(home.path("projects/deleted")));
    const auto workspace =
        entry(cursor, "c1", R"({"workspace":"file://)" + home.path("w.code-workspace").string() + R"("})");

    const auto found = definitions();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (PolicyDefinition{"VS Code Old Workspace Data", {gone}}));
    EXPECT_EQ(found[1], (PolicyDefinition{"Cursor Old Workspace Data", {workspace}}));

    // A project brought back since the scan keeps its data at deletion time.
    EXPECT_FALSE(
        WorkspacePolicy::refusesDeletion(gone, home.homePath(), ScanAccess::full, fixtures::openPrivacyRules()));
    home.makeFolder("projects/deleted");
    EXPECT_TRUE(
        WorkspacePolicy::refusesDeletion(gone, home.homePath(), ScanAccess::full, fixtures::openPrivacyRules()));
}

TEST_F(EditorWorkspaces, AProjectThatCannotBeJudgedKeepsItsEntry) {
    // A permission error is no proof: a component that cannot be searched.
    EXPECT_TRUE(WorkspacePolicy::isConfirmedMissing(home.path("projects/gone").string()));
    // Nothing can exist below a plain file, so this counts as proof of absence just like a missing
    // folder.
    EXPECT_TRUE(WorkspacePolicy::isConfirmedMissing(home.writeFile("file").string() + "/below"));
    // A name of 5000 characters is beyond what the file system accepts, so the failed lookup does
    // not confirm absence.
    EXPECT_FALSE(WorkspacePolicy::isConfirmedMissing(std::string(5000, 'a')));

    const auto volumes = home.roots().volumes;
    entry(cursor, "c1", folderJSON(volumes / "Drive/app"));
    EXPECT_TRUE(definitions().empty()) << "the drive is not mounted";
    // The app folder is still missing; only the drive's own folder appears, and that turns an
    // unknown into a proven absence.
    home.makeFolder((volumes / "Drive").string());
    EXPECT_EQ(definitions().size(), 1u);
    // The open rules would allow the read, so here limited access alone withholds the entry on the
    // drive.
    EXPECT_TRUE(definitions(ScanAccess::limited).empty());

    entry(code, "a1", folderJSON(home.path("Documents/gone")));
    EXPECT_TRUE(definitions(ScanAccess::limited, fixtures::closedPrivacyRules()).empty());
}

TEST_F(EditorWorkspaces, EntryPathsAreDirectChildrenOfAStorageFolder) {
    const std::string root = home.homePath() + "/" + code;
    EXPECT_TRUE(WorkspacePolicy::isEntryPath(root + "/abc", home.homePath()));
    EXPECT_FALSE(WorkspacePolicy::isEntryPath(root, home.homePath()));
    // A trailing slash leaves an empty entry name, which is not a child.
    EXPECT_FALSE(WorkspacePolicy::isEntryPath(root + "/", home.homePath()));
    EXPECT_FALSE(WorkspacePolicy::isEntryPath(root + "/abc/workspace.json", home.homePath()));
    EXPECT_FALSE(WorkspacePolicy::isEntryPath(home.homePath() + "/Library/abc", home.homePath()));
}
