/*
 * Checks the verdict evaluate gives for a path, and the related answers on administrator rights,
 * contents-only deletion and skip messages. Table rows go through expectAll, which expands "~" to
 * a temporary home and compares the verdict for each row. Where a verdict depends on the disk, the
 * test first creates the marker files, folders, links or mount table that the rows rely on. Two
 * tests also replace the shared PlatformRoots and put the fixture's roots back as their last step.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::DeletionSafetyPolicy;
using Decision = DeletionSafetyDecision;

namespace vantorel::DeletionSafetyPolicy {
// Declared ahead of its definition because PrintTo calls it first.
const char* name(Decision decision);
// Has the signature GoogleTest looks for when it prints a value, and writes the verdict as a word.
void PrintTo(Decision decision, std::ostream* out) {
    *out << name(decision);
}
}  // namespace vantorel::DeletionSafetyPolicy

namespace vantorel::DeletionSafetyPolicy {

const char* name(Decision decision) {
    // There is no default branch, so a compiler that checks enum switches can warn when a new
    // verdict has no word here. A value outside the enum falls through to "?".
    switch (decision) {
    case Decision::allowed:
        return "allowed";
    case Decision::protected_:
        return "protected";
    case Decision::notWhitelisted:
        return "notWhitelisted";
    }
    return "?";
}

}  // namespace vantorel::DeletionSafetyPolicy

namespace {

// A rule as far as root matching and refusals read it.
ProjectArtifactRule artifactRule(std::string folder, std::vector<std::string> markers,
                                 std::vector<std::string> extensions, std::vector<std::string> refuse) {
    // Fields not set here keep their defaults. The arguments are taken by value, so they can be
    // moved into the rule.
    ProjectArtifactRule rule;
    rule.folder = std::move(folder);
    rule.rootMarkers = std::move(markers);
    rule.rootMarkerExtensions = std::move(extensions);
    rule.refuseWhenPresent = std::move(refuse);
    return rule;
}

struct PolicyCase {
    std::string path;  // "~" is the fixture home
    Decision expected;
};

// GoogleTest builds a new fixture object for each test, so files and links made by one test are
// not in the home of the next.
class SafetyDecision : public ::testing::Test {
protected:
    fixtures::TempHome home;

    // Replaces just the leading "~": "~/notes.txt" becomes the home path plus "/notes.txt", and
    // "~" alone becomes the home itself. Other paths, such as "/var/db/x", pass through unchanged.
    std::string expand(const std::string& path) const {
        return path.starts_with("~") ? home.homePath() + path.substr(1) : path;
    }

    // Uses EXPECT, not ASSERT, so one wrong row does not hide the rows after it. A failure shows
    // the path as written in the table, before expansion.
    void expectAll(const std::vector<PolicyCase>& cases) const {
        for (const auto& c : cases) {
            const auto actual = evaluate(expand(c.path));
            EXPECT_EQ(actual, c.expected) << c.path;
        }
    }
};

}  // namespace

// Pairs refused names with allowed neighbours under the same parent, so a rule that is too wide or
// too narrow fails a row. Under Library/Caches a plain folder is allowed but CloudKit is
// protected, and the huggingface rows show that letter case makes no difference. For the IDE rows
// the version folder is protected while its "caches" child is allowed. A container's
// Data/Library/Caches is allowed unless the container's name is itself protected; its Preferences
// are merely not whitelisted.
TEST_F(SafetyDecision, ProtectedRulesComeBeforeEveryAllowList) {
    expectAll({
        {"~/Library/Caches", Decision::allowed},
        {"~/Library/Caches/com.example.app/data", Decision::allowed},
        {"~/Library/Caches/CloudKit", Decision::protected_},
        {"~/Library/Caches/com.1Password.x", Decision::protected_},
        {"~/Library/Caches/com.apple.Dock.extra", Decision::protected_},
        {"~/Library/Caches/com.crowdstrike.falcon/x", Decision::protected_},
        {"~/Library/Caches/huggingface/hub", Decision::protected_},
        {"~/Library/Caches/HuggingFace/Hub/model", Decision::protected_},
        {"~/Library/Caches/JetBrains", Decision::protected_},
        {"~/Library/Caches/JetBrains/IdeaIC2024.1", Decision::protected_},
        {"~/Library/Caches/JetBrains/IdeaIC2024.1/LocalHistory/x", Decision::protected_},
        {"~/Library/Caches/JetBrains/IdeaIC2024.1/caches", Decision::allowed},
        {"~/Library/Application Support/JetBrains/IdeaIC2024.1/Cache", Decision::protected_},
        {"~/Library/Containers/com.apple.Safari/Data/Library/Caches", Decision::protected_},
        {"~/Library/Containers/com.bitwarden.desktop/Data/Library/Caches", Decision::protected_},
        {"~/Library/Containers/com.example.INPUTMETHOD.x/Data/Library/Caches", Decision::protected_},
        {"~/Library/Containers/com.example.app/Data/Library/Caches/x", Decision::allowed},
        {"~/Library/Containers/com.example.app/Data/Library/Preferences", Decision::notWhitelisted},
        {"~/Library/Logs/DiagnosticReportsForNewHardware/x", Decision::protected_},
        {"~/Library/Logs/x", Decision::allowed},
    });
}

// Separates the two kinds of refusal: protected for locations on a never-delete list,
// notWhitelisted for paths that no list names. Near misses matter here: "~/opt/anaconda3/pkgs" is
// allowed but "/opt/anaconda3/pkgs" is not, and "~/.npm/_cacache/x" is allowed while "~/.npmrc" is
// not.
TEST_F(SafetyDecision, NeverDeleteListsAndUnnamedPaths) {
    expectAll({
        {"~/Documents", Decision::protected_},
        {"~/Downloads", Decision::protected_},
        {"~/Library", Decision::protected_},
        {"~/Pictures/x", Decision::protected_},
        {"~/Library/Keychains/login.keychain-db", Decision::protected_},
        {"~/Movies/CacheClip/x", Decision::allowed},
        {"/usr/local/lib/x", Decision::protected_},
        {"/Library/Caches/x", Decision::protected_},
        {"/var/db/x", Decision::protected_},
        {"/opt/homebrew/x", Decision::notWhitelisted},
        {"/opt/anaconda3/pkgs", Decision::notWhitelisted},
        {"~/opt/anaconda3/pkgs", Decision::allowed},
        {"~/notes.txt", Decision::notWhitelisted},
        {"~", Decision::notWhitelisted},
        {"~/.npmrc", Decision::notWhitelisted},
        {"~/.npm/_cacache/x", Decision::allowed},
        {"~/Library/Developer/Xcode/DerivedData/App-abc", Decision::allowed},
        {"~/Library/Application Support/SomeApp", Decision::notWhitelisted},
    });
}

TEST_F(SafetyDecision, FolderNameRuleTrustsOnlyWhereTheFolderReallyLies) {
    // Each project gets the same folder and marker, so a difference in verdict between them comes
    // from where they lie.
    for (const auto* project : {"Documents/app", "Projects/real", "Library/Preferences/evil"}) {
        home.makeFolder(std::string(project) + "/node_modules");
        home.writeFile(std::string(project) + "/package.json", "{}");
    }
    // Lets "target" match in this project. The folder itself is never created, so its allowed
    // verdict does not depend on it existing.
    home.writeFile("Projects/real/Cargo.toml");
    // Lies beside the home under the fixture's base, so it stands for a project on another volume.
    std::filesystem::create_directories(home.base() / "Volumes/Work/proj/node_modules");
    home.writeFile((home.base() / "Volumes/Work/proj/package.json").string(), "{}");
    home.makeSymlink("code", home.path("Projects"));                       // a link inside the home
    home.makeSymlink("intoPrefs", home.path("Library/Preferences/evil"));  // a link into a never-delete root
    home.makeSymlink("intoUsr", "/usr/share");                             // a link into a system folder
    home.makeSymlink("outside", home.base() / "Volumes/Work/proj");        // a link out of the home

    // A link is judged by where it leads. "~/code/real/node_modules" resolves to Projects/real
    // inside the home and is allowed, while "~/intoPrefs/node_modules" lands under
    // Library/Preferences and is protected. The external project is refused both ways, but with
    // different verdicts: protected through the "outside" link, notWhitelisted when named
    // directly.
    expectAll({
        {"~/Documents/app/node_modules", Decision::allowed},
        {"~/Projects/real/target", Decision::allowed},
        {"~/code/real/node_modules", Decision::allowed},
        {"~/intoPrefs/node_modules", Decision::protected_},
        {"~/intoUsr/node_modules", Decision::notWhitelisted},
        {"~/outside/node_modules", Decision::protected_},
        {home.base().string() + "/Volumes/Work/proj/node_modules", Decision::notWhitelisted},
        {"~/.gradle", Decision::protected_},
        {"~/.cache", Decision::protected_},
    });
}

// Here the home path itself is a link. Resolving the project path but not the home would make the
// project look as if it lay outside the home, and the first expectation would fail.
TEST_F(SafetyDecision, HomeReachedThroughALinkKeepsItsFolderNameRule) {
    home.makeFolder("proj/node_modules");
    home.writeFile("proj/package.json", "{}");
    std::filesystem::create_symlink(home.home(), home.base() / "linkedHome");
    auto roots = home.roots();
    roots.home = home.base() / "linkedHome";
    PlatformRoots::setCurrent(roots);
    EXPECT_EQ(evaluate(roots.home / "proj/node_modules"), Decision::allowed);
    // The never-delete list still wins over the folder-name rule when the home is reached through
    // the link.
    EXPECT_EQ(evaluate(roots.home / "Library/Keychains/node_modules"), Decision::protected_);
    // Puts the fixture's roots back. The checks above are EXPECTs, so a failed one still reaches
    // this line.
    PlatformRoots::setCurrent(home.roots());
}

TEST_F(SafetyDecision, AFolderNameNeedsTheProjectMarkerItsRuleNames) {
    // A folder called "build" with ordinary content and no project marker beside it, so its name
    // alone must not get it allowed.
    home.writeFile("Documents/build/report.pdf", "%PDF");
    home.writeFile("Projects/app/CMakeLists.txt");
    home.makeFolder("Projects/app/build");
    home.writeFile("Projects/web/CMakeLists.txt");  // a marker of another kind of project
    home.makeFolder("Projects/web/node_modules");
    // The reverse mismatch: package.json does not vouch for a "target" folder.
    home.writeFile("Projects/rust/package.json", "{}");
    home.makeFolder("Projects/rust/target");
    // These projects have a matching marker, so without a check for trash folders they would be
    // allowed.
    for (const auto* trashed : {".local/share/Trash/files/app", ".Trash/app", "Drive/.Trash-1000/files/app"}) {
        home.writeFile(std::string(trashed) + "/package.json", "{}");
        home.makeFolder(std::string(trashed) + "/node_modules");
    }
    auto roots = home.roots();
    // Makes .local/share/Trash the home trash, so "~/.Trash" and "~/Drive/.Trash-1000" are not.
    // Their rows therefore expect notWhitelisted, not protected.
    roots.homeTrash = home.path(".local/share/Trash");
    PlatformRoots::setCurrent(roots);

    expectAll({
        {"~/Documents/build", Decision::notWhitelisted},
        {"~/Projects/app/build", Decision::allowed},
        {"~/Projects/web/node_modules", Decision::notWhitelisted},
        {"~/Projects/rust/target", Decision::notWhitelisted},
        {"~/Projects/app/dist", Decision::notWhitelisted},
        // Inside the home trash the Trash's own rule refuses it first.
        {"~/.local/share/Trash/files/app/node_modules", Decision::protected_},
        {"~/.Trash/app/node_modules", Decision::notWhitelisted},
        {"~/Drive/.Trash-1000/files/app/node_modules", Decision::notWhitelisted},
    });
    PlatformRoots::setCurrent(home.roots());
}

TEST_F(SafetyDecision, ProjectArtefactsComeOnlyFromTheCatalog) {
    home.writeFile("site/package.json", "{}");
    home.makeFolder("site/.svelte-kit");
    home.writeFile("infra/main.tf");
    home.makeFolder("infra/.terraform");
    home.writeFile("held/main.tf");
    // The marker main.tf is present here too, but this file is on the rule's refusal list, and
    // that outweighs the marker.
    home.writeFile("held/.terraform/terraform.tfstate");
    home.makeFolder("nomarker/.svelte-kit");

    EXPECT_EQ(evaluate(home.path("site/.svelte-kit")), Decision::allowed);

    // A hand-made catalog with just two folder names. "site/node_modules" is refused although
    // package.json lies beside it, because this catalog has no entry for that name. The extension
    // is given without its dot: "tf" matches main.tf.
    ProjectArtifactCatalog::RulesByFolderName catalog{
        {".svelte-kit", {artifactRule(".svelte-kit", {"package.json"}, {}, {})}},
        {".terraform", {artifactRule(".terraform", {}, {"tf"}, {"terraform.tfstate"})}},
    };
    struct ArtefactCase {
        const char* path;
        bool allowed;
    };
    const ArtefactCase cases[] = {
        {"site/.svelte-kit", true},      {"infra/.terraform", true},   {"held/.terraform", false},
        {"nomarker/.svelte-kit", false}, {"site/node_modules", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWhitelistedProjectArtifactPath(home.path(c.path), home.homePath(), catalog), c.allowed) << c.path;
    // A path outside the given home is refused even though its folder name is in the catalog.
    EXPECT_FALSE(isWhitelistedProjectArtifactPath("/elsewhere/site/.svelte-kit", home.homePath(), catalog));
}

TEST_F(SafetyDecision, TrashFoldersAndWhatTheyHoldAreProtected) {
    const auto volume = home.base() / "Volumes/External";
    std::filesystem::create_directories(home.roots().mountInfo.parent_path());
    // Writes a mount table in the Linux mountinfo layout, where the fifth field is the mount
    // point. The second line makes the volume folder count as a mounted disk, and it must be
    // written before the rows are evaluated.
    std::ofstream(home.roots().mountInfo) << "1 0 8:1 / / rw - ext4 /dev/root rw\n"
                                          << "2 1 8:2 / " << volume.string() << " rw - ext4 /dev/sdb1 rw\n";
    // Trash folders on a mounted volume carry the user id. For id 1000 the rows below test
    // ".Trash-1000/files/build" and ".Trash/1000/files/Caches".
    const std::string uid = std::to_string(::getuid());
    const std::string trash = "~/.local/share/Trash";
    expectAll({
        {trash, Decision::protected_},
        {trash + "/info", Decision::protected_},
        {trash + "/files", Decision::protected_},
        // Names the folder-name and allow-list rules would otherwise take.
        {trash + "/files/node_modules", Decision::protected_},
        {trash + "/files/.cache", Decision::protected_},
        {(volume / (".Trash-" + uid) / "files/build").string(), Decision::protected_},
        {(volume / ".Trash" / uid / "files/Caches").string(), Decision::protected_},
        {"~/Library/Caches/com.example.app", Decision::allowed},
    });
}

TEST_F(SafetyDecision, AdministratorRootsAndContentsOnlyFolders) {
    struct Flag {
        std::string path;
        bool expected;
    };
    // Roots match by whole path components: "/Library/Caches" needs administrator rights, but
    // "/Library/CachesOld" does not, although its text begins the same way. The folder of the same
    // name inside the home needs none.
    for (const auto& c : std::vector<Flag>{{"/Library/Caches", true},
                                           {"/var/log/x", true},
                                           {"/private/var/log/x", true},
                                           {"/Library/Updates/x", true},
                                           {"~/Library/Caches/x", false},
                                           {"/Library/CachesOld", false}})
        EXPECT_EQ(requiresAdminPrivileges(expand(c.path)), c.expected) << c.path;

    const std::string telegram = "~/Library/Group Containers/6N38VWS5BX.ru.keepcoder.Telegram/";
    // The answer is true for the listed folder itself and false for an entry inside it, which can
    // be removed whole. The media folder matches with or without the "stable" level above the
    // account.
    for (const auto& c : std::vector<Flag>{{"~/Library/Logs", true},
                                           {"~/Library/Caches", true},
                                           {"~/Library/Logs/DiagnosticReports", true},
                                           {"~/Library/Logs/x", false},
                                           {"~/Library/Caches/x", false},
                                           {telegram + "account-1/postbox/media", true},
                                           {telegram + "stable/account-1/postbox/media", true},
                                           {telegram + "account-1/postbox/media/x", false}})
        EXPECT_EQ(shouldDeleteContentsOnly(expand(c.path)), c.expected) << c.path;
}

// Needs no temporary home, since these functions take just the verdict. A protected path has a
// reason text but is not a user-visible skip, so having a reason does not imply that the skip is
// shown.
TEST(SafetyDecisionValues, SkipReasonsAndVisibility) {
    EXPECT_EQ(skipReason(DeletionSafetyDecision::allowed), std::nullopt);
    EXPECT_EQ(skipReason(DeletionSafetyDecision::protected_), "Protected location \u2014 not eligible for deletion.");
    EXPECT_EQ(skipReason(DeletionSafetyDecision::notWhitelisted), "This file was skipped for safety");
    EXPECT_TRUE(isUserVisibleSkip(DeletionSafetyDecision::notWhitelisted));
    EXPECT_FALSE(isUserVisibleSkip(DeletionSafetyDecision::protected_));
    EXPECT_FALSE(isUserVisibleSkip(DeletionSafetyDecision::allowed));
}
