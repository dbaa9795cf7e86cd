/*
 * Exercises the store of the user's own verdicts through its JSON file: looking up a path, turning
 * a tag into a SafetyInfo, and removing entries. Tests put a file in place and call relaunch,
 * since the store holds on to entries it has loaded, and then compare what the store answers with
 * what the file contains. The later tests cover a write that fails and a file with entries that
 * cannot be decoded.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Services/Verdicts/UserOverridesStore.h"
#include "StoreFiles.h"

using namespace vantorel;
using nlohmann::json;

namespace {

class UserOverridesStoreTest : public fixtures::StoreFilesTest {
protected:
    void writeOverrides(std::initializer_list<std::string> members) {
        std::string text = "{";
        // The text is longer than one character once a member has followed the brace, so the comma
        // goes between members and not before the first. An empty list gives "{}".
        for (const auto& member : members) text += (text.size() > 1 ? ", " : "") + member;
        writeSupportFile(UserOverridesStore::fileName, text + "}");
        relaunch();
    }
};

TEST_F(UserOverridesStoreTest, AnOverrideAppliesToExactlyItsOwnStandardizedPath) {
    writeOverrides({fixtures::overrideJSON("/Users/a/Library/Caches/App", "safe")});
    // The path asked about is standardized before the lookup: "Other/.." cancels out and a
    // trailing slash is dropped. Parents and children of the folder do not inherit the override.
    EXPECT_TRUE(UserOverridesStore::read("/Users/a/Library/Caches/Other/../App"));
    EXPECT_TRUE(UserOverridesStore::read("/Users/a/Library/Caches/App/"));
    EXPECT_FALSE(UserOverridesStore::read("/Users/a/Library/Caches/App/Sub"));
    EXPECT_FALSE(UserOverridesStore::read("/Users/a/Library/Caches"));
    EXPECT_EQ(UserOverridesStore::allOverriddenPaths(), std::set<std::string>{"/Users/a/Library/Caches/App"});
    const auto entry = UserOverridesStore::read("/Users/a/Library/Caches/App");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->originalTag, "medium");
}

TEST_F(UserOverridesStoreTest, TheTagDecidesTheVerdictWhateverItsLetterCase) {
    struct Case {
        const char* tag;
        SafetyLevel level;
        const char* explanation;
    };
    const Case cases[] = {
        {"safe", SafetyLevel::safe, "You marked this as Safe to Clean."},
        {"SAFE", SafetyLevel::safe, "You marked this as Safe to Clean."},
        {"Medium", SafetyLevel::medium, "You marked this as Check First."},
        {"danger", SafetyLevel::unknown, "You marked this as Not Sure."},
        {"unknown", SafetyLevel::unknown, "You marked this as Not Sure."},
    };
    for (const auto& c : cases) {
        // The entry is built by hand, without the store. Its original tag stays "safe" in every
        // case, which shows that it has no say in the verdict.
        const UserOverrideEntry entry{c.tag, Date{}, "safe"};
        EXPECT_EQ(UserOverridesStore::safetyInfo(entry, "My Folder"),
                  (SafetyInfo{c.level, "My Folder", c.explanation, "", std::nullopt}))
            << c.tag;
    }
}

TEST_F(UserOverridesStoreTest, RemovingAMissingOverrideSucceedsWithoutTouchingTheFile) {
    writeOverrides({fixtures::overrideJSON("/a", "safe")});
    const auto before = readSupportFile(UserOverridesStore::fileName);
    EXPECT_TRUE(UserOverridesStore::remove("/b"));
    // The text is compared as a whole, so a rewrite that kept the entry but changed the formatting
    // would be noticed too.
    EXPECT_EQ(readSupportFile(UserOverridesStore::fileName), before);
}

TEST_F(UserOverridesStoreTest, RemovingAnOverrideRewritesTheFileWithoutIt) {
    writeOverrides({fixtures::overrideJSON("/a", "safe"), fixtures::overrideJSON("/b", "medium")});
    // Removal standardizes as well, so "/x/../a" removes "/a".
    EXPECT_TRUE(UserOverridesStore::remove("/x/../a"));
    EXPECT_FALSE(UserOverridesStore::read("/a"));
    EXPECT_EQ(UserOverridesStore::allOverriddenPaths(), std::set<std::string>{"/b"});
    const auto file = json::parse(readSupportFile(UserOverridesStore::fileName));
    EXPECT_FALSE(file.contains("/a"));
    // The date of the remaining entry has to come through decoding and writing again in the same
    // form.
    EXPECT_EQ(file.at("/b").at("overrideDate"), "2026-01-01T00:00:00Z");
    // Every entry could be decoded, so there was no reason to keep the old file.
    EXPECT_TRUE(keptAside(UserOverridesStore::fileName).empty());
}

TEST_F(UserOverridesStoreTest, AFailedRemovalForgetsTheOverrideUntilTheNextLaunch) {
    writeOverrides({fixtures::overrideJSON("/a", "safe")});
    // From here the stores' writers report failure and leave the file as it is. The override is
    // therefore gone from memory but still on disk, and comes back after relaunch.
    failWrites();
    EXPECT_FALSE(UserOverridesStore::remove("/a"));
    EXPECT_FALSE(UserOverridesStore::read("/a"));
    relaunch();
    EXPECT_TRUE(UserOverridesStore::read("/a"));
}

TEST_F(UserOverridesStoreTest, UndecodableEntriesAreSkippedAndTheFileIsKeptAsideBeforeItIsRewritten) {
    // Two entries are complete, one lacks its original tag and one has a date that is not a date.
    // The bad ones must not take the good ones with them.
    const std::string original = "{" + fixtures::overrideJSON("/good", "safe") + ", " +
                                 fixtures::overrideJSON("/other", "medium") +
                                 R"(, "/no-original": {"overrideTag": "safe", "overrideDate": "2026-01-01T00:00:00Z"},
                                     "/bad-date": {"overrideTag": "safe", "overrideDate": "soon", "originalTag": "x"}})";
    writeSupportFile(UserOverridesStore::fileName, original);
    relaunch();
    EXPECT_EQ(UserOverridesStore::allOverriddenPaths(), (std::set<std::string>{"/good", "/other"}));

    // Rewriting would lose the two entries that were skipped, so this first change sets the old
    // file aside, with its contents unaltered.
    EXPECT_TRUE(UserOverridesStore::remove("/other"));
    const auto aside = keptAside(UserOverridesStore::fileName);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(AtomicFile::read(aside.front()), original);
    EXPECT_TRUE(json::parse(readSupportFile(UserOverridesStore::fileName)).contains("/good"));
}

}  // namespace
