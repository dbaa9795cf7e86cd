/*
 * Tests the stored list of folders the user keeps out of scans, and the ScanExclusions value that
 * answers path questions over a set of such keys. ExcludedPathsStore files each exclusion under
 * its canonical path, answers from memory and saves to a JSON support file. The store tests change
 * that file or make writes fail, then call relaunch() so that the answers come from what is on
 * disk. Several of them check that contents a change would drop are first kept aside unchanged.
 * The ScanExclusions tests need no files: they pass in keys and compare plain path text.
 */
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "Platform/IsoDate.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Services/Verdicts/ScanExclusions.h"
#include "Services/Verdicts/UserOverridesStore.h"
#include "StoreFiles.h"
#include "support/TempHome.h"

using namespace vantorel;
using nlohmann::json;

namespace {

// One fixed instant, so that the stored date can be compared as exact text. The result is
// dereferenced unchecked, so the literal has to stay parseable.
const Date kAdded = *parseIsoDate("2026-03-04T05:06:07Z");

class ExcludedPathsStoreTest : public fixtures::StoreFilesTest {
protected:
    fixtures::TempHome home;
    // Gives the raw text of the exclusions file, or "<missing>" when there is none, so a test can
    // check that nothing was written.
    std::string file() const { return readSupportFile(ExcludedPathsStore::fileName); }
};

TEST_F(ExcludedPathsStoreTest, AnExclusionCoversItsFolderAndWhatIsInsideButNotItsNeighbours) {
    // Asked before the write as well, so the later matches are known to come from this exclusion.
    EXPECT_FALSE(ExcludedPathsStore::isExcluded(home.path("Downloads/Big")));
    EXPECT_FALSE(ExcludedPathsStore::isPathTextExcluded(home.path("Downloads/Big").string()));
    ASSERT_TRUE(ExcludedPathsStore::write(home.path("Downloads/Big"), "Big", kAdded));
    struct Case {
        const char* path;
        bool excluded;
    };
    // BigOld begins with the same letters as Big but is no child of it, so a match has to end at a
    // path separator. The last row shows that letter case counts.
    const Case cases[] = {{"Downloads/Big", true},     {"Downloads/Big/x", true}, {"Downloads/Big/x/y.mov", true},
                          {"Downloads/BigOld", false}, {"Downloads", false},      {"Downloads/big", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ExcludedPathsStore::isExcluded(home.path(c.path)), c.excluded) << c.path;
        // The same asked with the path's text.
        EXPECT_EQ(ExcludedPathsStore::isPathTextExcluded(home.path(c.path).string()), c.excluded) << c.path;
    }
    // contains() asks for an entry of exactly this folder, while isExcluded() also accepts
    // anything beneath one.
    EXPECT_TRUE(ExcludedPathsStore::contains(home.path("Downloads/Big")));
    EXPECT_FALSE(ExcludedPathsStore::contains(home.path("Downloads/Big/x")));
}

TEST_F(ExcludedPathsStoreTest, ExclusionsAreKeyedByTheLinkResolvedPathAndSurviveARelaunch) {
    home.makeFolder("Real/Movies");
    home.makeSymlink("Linked", home.path("Real"));
    // The dots fold away to Linked/Movies and the link then leads to Real/Movies. Other is never
    // created, so the path has to resolve even though one of its parts does not exist.
    ASSERT_TRUE(ExcludedPathsStore::write(home.path("Linked/./Other/../Movies"), "Movies", kAdded));
    const auto real = ExcludedPathsStore::canonicalKey(home.path("Real/Movies"));
    EXPECT_EQ(ExcludedPathsStore::allExcludedPaths(), std::set<std::string>{real});

    // The checks that follow need entries loaded from disk, and they ask through both the real
    // path and the link.
    relaunch();
    EXPECT_TRUE(ExcludedPathsStore::isExcluded(home.path("Real/Movies/clip.mov")));
    EXPECT_TRUE(ExcludedPathsStore::isExcluded(home.path("Linked/Movies")));
    EXPECT_TRUE(ExcludedPathsStore::contains(home.path("Linked/Movies")));

    const auto stored = json::parse(file());
    ASSERT_TRUE(stored.contains(real));
    EXPECT_EQ(stored.at(real),
              (json{{"dateAdded", "2026-03-04T05:06:07Z"}, {"displayName", "Movies"}, {"path", real}}));
    // Looks at the raw text because parsing would hide layout and key order. Four spaces before
    // the second member mean two levels of nesting at two spaces each.
    EXPECT_NE(file().find("\"dateAdded\": \"2026-03-04T05:06:07Z\",\n    \"displayName\""), std::string::npos)
        << "entries are written pretty-printed with sorted keys:\n"
        << file();
}

TEST_F(ExcludedPathsStoreTest, StoredEntriesAreFiledAgainUnderTheCanonicalFormOfTheirOwnPath) {
    home.makeFolder("Real");
    home.makeSymlink("Linked", home.path("Real"));
    const auto linked = home.path("Linked").string();
    // The outer key has nothing to do with the entry's path, and that path goes through a link.
    // Only the path decides the key after loading, so the result is the canonical form of Real.
    writeSupportFile(ExcludedPathsStore::fileName,
                     R"({"/some/old/key": {"path": ")" + linked +
                         R"(", "displayName": "Real", "dateAdded": "2026-03-04T05:06:07Z"}})");
    relaunch();
    const auto real = ExcludedPathsStore::canonicalKey(home.path("Real"));
    EXPECT_EQ(ExcludedPathsStore::allExcludedPaths(), std::set<std::string>{real});
    EXPECT_TRUE(ExcludedPathsStore::isExcluded(home.path("Real/inside")));
}

TEST_F(ExcludedPathsStoreTest, RemovingAPathThatIsNotExcludedSucceedsWithoutWriting) {
    ASSERT_TRUE(ExcludedPathsStore::write(home.path("A"), "A", kAdded));
    // The text before and after is compared because a return value of true alone would not show
    // whether the file was left as it was.
    const auto before = file();
    EXPECT_TRUE(ExcludedPathsStore::remove(home.path("B")));
    EXPECT_EQ(file(), before);
    EXPECT_TRUE(ExcludedPathsStore::remove(home.path("A")));
    EXPECT_FALSE(ExcludedPathsStore::isExcluded(home.path("A")));
    // Removing the last exclusion leaves an empty JSON object behind, not a missing file.
    EXPECT_EQ(json::parse(file()), json::object());
}

TEST_F(ExcludedPathsStoreTest, AnExclusionThatCannotBeSavedStillAppliesUntilTheAppQuits) {
    failWrites();
    // A false result means the change was not saved, not that it was refused: the exclusion is
    // already in force in memory, as the check on the clip shows.
    EXPECT_FALSE(ExcludedPathsStore::write(home.path("Movies"), "Movies", kAdded));
    EXPECT_EQ(ExcludedPathsStore::couldNotSaveMessage(),
              "Brisklet couldn't save your exclusions. This change lasts until Brisklet quits.");
    EXPECT_TRUE(ExcludedPathsStore::isExcluded(home.path("Movies/clip.mov")));
    EXPECT_EQ(file(), "<missing>");
    // Nothing reached the disk, so dropping the state in memory also drops the exclusion.
    relaunch();
    EXPECT_FALSE(ExcludedPathsStore::isExcluded(home.path("Movies/clip.mov")));
}

TEST_F(ExcludedPathsStoreTest, AnUnreadableFileIsKeptAsideInsteadOfBeingOverwritten) {
    // The text breaks off inside a member name, so it is not valid JSON and even its
    // complete-looking path cannot be loaded.
    const std::string damaged = R"({"/Users/a/Keep": {"path": "/Users/a/Keep", "displayName": "Keep", "dateAd)";
    writeSupportFile(ExcludedPathsStore::fileName, damaged);
    relaunch();
    EXPECT_FALSE(ExcludedPathsStore::isExcluded("/Users/a/Keep"));
    // The write succeeds and starts a new file with one entry, while the damaged bytes move to a
    // file of their own and can still be recovered.
    ASSERT_TRUE(ExcludedPathsStore::write(home.path("New"), "New", kAdded));
    const auto aside = keptAside(ExcludedPathsStore::fileName);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(AtomicFile::read(aside.front()), damaged);
    EXPECT_EQ(json::parse(file()).size(), 1u);
}

TEST_F(ExcludedPathsStoreTest, OneBadEntryDoesNotCostTheOthers) {
    // Only the first entry is usable: the second has no date and the third has an empty path. The
    // check on /Users/b makes sure that the empty path does not end up covering everything.
    writeSupportFile(ExcludedPathsStore::fileName, R"({
        "/Users/a/Keep": {"path": "/Users/a/Keep", "displayName": "Keep", "dateAdded": "2026-03-04T05:06:07Z"},
        "/Users/a/NoDate": {"path": "/Users/a/NoDate", "displayName": "NoDate"},
        "relative": {"path": "", "displayName": "Everything?", "dateAdded": "2026-03-04T05:06:07Z"}})");
    relaunch();
    EXPECT_TRUE(ExcludedPathsStore::isExcluded("/Users/a/Keep/x"));
    EXPECT_FALSE(ExcludedPathsStore::isExcluded("/Users/b"));
    ASSERT_TRUE(ExcludedPathsStore::write(home.path("New"), "New", kAdded));
    // The next save writes just the entries that loaded, Keep and the new one, so the old file
    // with the two rejected entries has to be kept aside first.
    EXPECT_EQ(keptAside(ExcludedPathsStore::fileName).size(), 1u);
    const auto stored = json::parse(file());
    EXPECT_TRUE(stored.contains("/Users/a/Keep"));
    EXPECT_EQ(stored.size(), 2u);
}

// Whatever one change would lose of a stored file (all of it, one entry, a
// field of a newer version) is kept aside first, byte for byte.
TEST_F(ExcludedPathsStoreTest, BothStoresKeepWhatAChangeWouldLoseAside) {
    // Both fragments stop before the closing brace of their entry, so a case can add a field or
    // end the text early.
    const std::string keep = R"("/Users/a/Keep": {"path": "/Users/a/Keep", "displayName": "Keep", )"
                             R"("dateAdded": "2026-03-04T05:06:07Z")";
    // The quoted path takes 15 characters and the colon with its space 2, so substr(17) starts at
    // the opening brace and reuses the object under another path.
    const std::string override_ = R"("/Users/a/Keep": {"overrideTag": "safe", "originalTag": "medium", )"
                                  R"("overrideDate": "2026-03-04T05:06:07Z")";
    // Each case pairs a file's contents with one change that makes the store rewrite that file.
    // The added "scope" and "reason" fields sit in entries that are otherwise complete, so here it
    // is the unknown field alone that must not vanish.
    const struct {
        const char* name;
        const char* file;
        std::string contents;
        std::function<void()> change;
    } cases[] = {
        {"exclusions: undecodable", ExcludedPathsStore::fileName, "{" + keep + "}, ",
         [&] { ExcludedPathsStore::write(home.path("New"), "New", kAdded); }},
        {"exclusions: wrong-typed", ExcludedPathsStore::fileName,
         R"({"/Users/a/Odd": {"path": "/Users/a/Odd", "displayName": 5, "dateAdded": "2026-03-04T05:06:07Z"}, )" +
             keep + "}}",
         [&] { ExcludedPathsStore::write(home.path("New"), "New", kAdded); }},
        {"exclusions: newer version", ExcludedPathsStore::fileName, "{" + keep + R"(, "scope": "allScans"}})",
         [&] { ExcludedPathsStore::write(home.path("New"), "New", kAdded); }},
        {"overrides: newer version", UserOverridesStore::fileName,
         "{" + override_ + R"(, "reason": "mine"}, "/Users/a/Other": )" + override_.substr(17) + "}}",
         [&] { UserOverridesStore::remove("/Users/a/Other"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSupportFile(c.file, c.contents);
        // The store has to load the planted contents before the change, or it would work from the
        // state the previous case left in memory.
        relaunch();
        c.change();
        const auto aside = keptAside(c.file);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(AtomicFile::read(aside.front()), c.contents);
        // Three cases use the same file name, so a leftover copy would make the next count 2
        // instead of 1.
        std::filesystem::remove(aside.front());
    }
}

TEST_F(ExcludedPathsStoreTest, AFileThatIsThereButCannotBeReadIsKeptAside) {
    const auto file = supportFile(ExcludedPathsStore::fileName);
    // The folder has to exist before a link can be created in it.
    std::filesystem::create_directories(file.parent_path());
    // A link to itself: present, yet no read succeeds.
    std::filesystem::create_symlink(file.filename(), file);
    relaunch();
    ASSERT_TRUE(ExcludedPathsStore::write(home.path("New"), "New", kAdded));
    const auto aside = keptAside(ExcludedPathsStore::fileName);
    ASSERT_EQ(aside.size(), 1u);
    // The link itself was moved and not followed. Its target is its own name, so following it
    // could never reach any contents.
    EXPECT_TRUE(std::filesystem::is_symlink(aside.front()));
    // The local variable named file hides the fixture's method, hence the explicit this.
    EXPECT_EQ(json::parse(this->file()).size(), 1u);
}

TEST_F(ExcludedPathsStoreTest, AnExclusionTheFileCannotHoldIsRefusedAloneAndLaterOnesSave) {
    // The lone byte E9 is not valid UTF-8, and the JSON library throws when asked to write such a
    // string. The store has to answer false instead of letting that escape.
    const auto notText = home.path("caf\xe9");
    EXPECT_NO_THROW(EXPECT_FALSE(ExcludedPathsStore::write(notText, "caf\xe9", kAdded)));
    // Unlike an exclusion that failed to save because of the disk, this one must not stay in
    // memory: every later save would include it and fail too.
    EXPECT_FALSE(ExcludedPathsStore::contains(notText));
    EXPECT_TRUE(ExcludedPathsStore::write(home.path("Movies"), "Movies", kAdded));
    EXPECT_TRUE(ExcludedPathsStore::write(home.path("Music"), "Music", kAdded));
    relaunch();
    EXPECT_TRUE(ExcludedPathsStore::isExcluded(home.path("Movies")));
    EXPECT_TRUE(ExcludedPathsStore::isExcluded(home.path("Music")));
    EXPECT_EQ(json::parse(file()).size(), 2u);
}

TEST(ScanExclusions, TheExclusionsInsideAFindingAreTheOutermostOnes) {
    // The space sorts before the slash, so "/c/app b" comes between "/c/app" and "/c/app/Cache".
    // Comparing a key just with the one kept last would therefore let "/c/app/Cache" through when
    // asking for "/c".
    const ScanExclusions exclusions{
        {"/c/app", "/c/app b", "/c/app/Cache", "/c/app/Cache/x", "/c/app/data/y", "/c/apple/z", "/c/other"}};
    // The folder asked about is not part of its own result, and "/c/app/Cache/x" is left out
    // because "/c/app/Cache" already holds it. "/c/app/data/y" stays, as no key covers its parent.
    EXPECT_EQ(exclusions.keysInside("/c/app"), (std::vector<std::string>{"/c/app/Cache", "/c/app/data/y"}));
    EXPECT_EQ(exclusions.keysInside("/c/app/"), (std::vector<std::string>{"/c/app/Cache", "/c/app/data/y"}));
    EXPECT_EQ(exclusions.keysInside("/c"), (std::vector<std::string>{"/c/app", "/c/app b", "/c/apple/z", "/c/other"}));
    EXPECT_TRUE(exclusions.keysInside("/c/app/Cache/x").empty());
    // An empty path gives no keys at all, although every key would pass a bare prefix test against
    // it.
    EXPECT_TRUE(exclusions.keysInside("").empty());
}

TEST(ScanExclusions, CoversAPathInsideOrEqualToAKey) {
    // Keys are compared as given. The one with a trailing slash covers what lies beneath it but
    // not the same path written without the slash.
    const ScanExclusions exclusions{{"/Users/a/Downloads/Big", "/Volumes/Disk/"}};
    struct Case {
        const char* path;
        bool covered;
    };
    const Case cases[] = {{"/Users/a/Downloads/Big", true},     {"/Users/a/Downloads/Big/x", true},
                          {"/Users/a/Downloads/BigOld", false}, {"/Users/a/Downloads", false},
                          {"/Volumes/Disk/file", true},         {"/Volumes/Disk", false},
                          {"/users/a/downloads/big", false}};
    for (const auto& c : cases) EXPECT_EQ(exclusions.covers(c.path), c.covered) << c.path;
    // Without any keys nothing is covered, so a default-constructed value excludes no path.
    EXPECT_FALSE(ScanExclusions{}.covers("/anything"));
}

TEST(ScanExclusions, ScopedToARootListsTheExclusionsInsideIt) {
    struct Case {
        std::set<std::string> keys;
        const char* root;
        bool coversRoot;
        std::unordered_set<std::string> relative;
    };
    // Nested keys are all listed, unlike in keysInside(): Movies and Movies/Clips both appear. A
    // key at or above the root sets coversRoot and leaves the relative list empty.
    const Case cases[] = {
        {{"/Users/a/Movies", "/Users/a/Movies/Clips"}, "/Users/a", false, {"Movies", "Movies/Clips"}},
        {{"/Users"}, "/Users/a", true, {}},
        {{"/Users/a"}, "/Users/a/", true, {}},
        {{"/Users/ab", "/Users/ab/x"}, "/Users/a", false, {}},
        {{"/Users/a/Movies"}, "/Users/a/", false, {"Movies"}},
    };
    for (const auto& c : cases) {
        const auto scoped = ScanExclusions{c.keys}.scoped(c.root);
        EXPECT_EQ(scoped.coversRoot, c.coversRoot) << c.root;
        EXPECT_EQ(scoped.relativePaths, c.relative) << c.root;
        // isEmpty() speaks for the relative list alone. With "/Users" scoped to "/Users/a" it is
        // true while the whole root is covered, so coversRoot has to be asked separately.
        EXPECT_EQ(scoped.isEmpty(), c.relative.empty()) << c.root;
    }
    const auto scoped = ScanExclusions{{"/Users/a/Movies/Clips"}}.scoped("/Users/a");
    // contains() takes a path relative to the root. The parent of an excluded folder does not
    // count as excluded.
    EXPECT_TRUE(scoped.contains("Movies/Clips"));
    EXPECT_FALSE(scoped.contains("Movies"));
}

}  // namespace
