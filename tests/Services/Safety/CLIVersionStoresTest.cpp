/*
 * Checks which installed versions of command-line tools may be removed. A path is first mapped to
 * a version, its store and the command that starts it; then the version the command links to and
 * the newest one are kept. Where the version in use cannot be told, all are kept. This check is
 * separate from the location policy: evaluate() can allow a version's path that
 * oldCLIVersionRefusesDeletion() still holds back, so an answer from the first alone is not enough
 * to delete.
 */
#include <gtest/gtest.h>

#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::DeletionSafetyPolicy;

namespace {

class ToolVersions : public ::testing::Test {
protected:
    fixtures::TempHome home;
    const std::string versions = ".local/share/claude/versions/";

    void install(std::initializer_list<const char*> names) const {
        for (const char* name : names) home.writeFile(versions + name + "/claude", "#!");
    }
    // The link is relative and is resolved from `.local/bin`, so
    // `../share/claude/versions/1.0.29/claude` leads to the file inside that version's folder.
    void linkCommandTo(const std::string& version) const {
        home.makeSymlink(".local/bin/claude", "../share/claude/versions/" + version + "/claude");
    }
    // Keeps the names that are not refused, in the order given, so the expected lists must use
    // that order too.
    std::vector<std::string> offered(std::initializer_list<const char*> names) const {
        std::vector<std::string> result;
        for (const char* name : names)
            if (!oldCLIVersionRefusesDeletion(home.path(versions + name))) result.push_back(name);
        return result;
    }
};

}  // namespace

TEST_F(ToolVersions, KeepsTheLinkedVersionAndTheNewest) {
    install({"1.0.29", "1.0.30", "1.0.31"});
    linkCommandTo("1.0.29");
    // 1.0.29 is linked and 1.0.31 is the newest, which leaves only the one in between.
    EXPECT_EQ(offered({"1.0.29", "1.0.30", "1.0.31"}), std::vector<std::string>{"1.0.30"});
    // The location policy allows all three; holding back two of them is up to the version check
    // alone.
    for (const char* name : {"1.0.29", "1.0.30", "1.0.31"})
        EXPECT_EQ(evaluate(home.path(versions + name)), DeletionSafetyDecision::allowed) << name;
}

TEST_F(ToolVersions, LinkedToTheNewestOffersEveryOlderOne) {
    // The hidden entry must not take part in choosing the newest version.
    install({"1.0.29", "1.0.30", "1.0.31", ".DS_Store"});
    linkCommandTo("1.0.31");
    EXPECT_EQ(offered({"1.0.29", "1.0.30", "1.0.31"}), (std::vector<std::string>{"1.0.29", "1.0.30"}));
    // A file deep inside a version belongs to it.
    EXPECT_FALSE(oldCLIVersionRefusesDeletion(home.path(versions + "1.0.29/claude")));
}

// Compared as text, 1.0.9 would come after 1.0.10 and be taken for the newest, and 1.0.10 would be
// offered. By number, 1.0.9 is kept as linked and 1.0.10 as newest.
TEST_F(ToolVersions, NewestIsChosenNumerically) {
    install({"1.0.9", "1.0.10"});
    linkCommandTo("1.0.9");
    EXPECT_TRUE(offered({"1.0.9", "1.0.10"}).empty());
}

// A plain file in place of the link does not tell which version is in use, so even the older one
// is held back.
TEST_F(ToolVersions, CommandThatIsNoLinkKeepsEveryVersion) {
    install({"1.0.29", "1.0.30"});
    home.writeFile(".local/bin/claude", "#!");
    EXPECT_TRUE(offered({"1.0.29", "1.0.30"}).empty());
    EXPECT_EQ(evaluate(home.path(versions + "1.0.29")), DeletionSafetyDecision::allowed);
}

TEST_F(ToolVersions, HiddenEntriesBelongToNoVersion) {
    const auto hp = home.homePath();
    EXPECT_EQ(cliVersion(hp + "/" + versions + ".staging/x", hp), std::nullopt);
    EXPECT_EQ(cliVersion(hp + "/" + versions, hp), std::nullopt);
    // A path deep inside a version gives the version's own folder name, the store without a
    // trailing slash, and the command in the home.
    const auto found = cliVersion(hp + "/" + versions + "1.0.29/bin/claude", hp);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "1.0.29");
    EXPECT_EQ(found->versionsRoot, hp + "/.local/share/claude/versions");
    EXPECT_EQ(found->command, hp + "/.local/bin/claude");
    EXPECT_EQ(evaluate(hp + "/" + versions + ".staging/x"), DeletionSafetyDecision::notWhitelisted);
}

// Only a path below a store's own folder names a version: a sibling that
// shares the folder's name as a prefix, the folder's parent, or a path
// outside the home never does; each store is found by its own folder.
TEST_F(ToolVersions, VersionsLieOnlyBelowAStoresFolder) {
    const auto hp = home.homePath();
    for (const std::string relative :
         {".local/share/claude/versionsX/1.0.29", ".local/share/claude/version/1.0.29", ".local/share/claude",
          ".local/share/claude/versions", ".local/share/claude/versions/", ".grok/downloadsgrok-1.2.3"})
        EXPECT_EQ(cliVersion(hp + "/" + relative, hp), std::nullopt) << relative;
    EXPECT_EQ(cliVersion("/elsewhere/.local/share/claude/versions/1.0.29", hp), std::nullopt);
    // Appending `x` to the home makes a different folder whose path merely begins with the home's
    // text.
    EXPECT_EQ(cliVersion(hp + "x/.local/share/claude/versions/1.0.29", hp), std::nullopt);
    for (const auto& [relative, versionsRoot] : std::vector<std::pair<std::string, std::string>>{
             {".local/share/claude/versions/1.0.29", ".local/share/claude/versions"},
             {".local/share/cursor-agent/versions/2025.1.2-abc", ".local/share/cursor-agent/versions"},
             {".grok/downloads/grok-1.2.3-macos-arm64", ".grok/downloads"}}) {
        const auto found = cliVersion(hp + "/" + relative, hp);
        ASSERT_TRUE(found) << relative;
        EXPECT_EQ(found->versionsRoot, hp + "/" + versionsRoot);
    }
}

TEST_F(ToolVersions, GrokVersionsAreRegularFilesOnly) {
    home.writeFile(".grok/downloads/grok-1.2.3-macos-arm64", "bin");
    home.writeFile(".grok/downloads/grok-1.2.4-macos-arm64", "bin");
    home.makeFolder(".grok/downloads/grok-1.2.9-macos-arm64");  // a folder is no binary, and never newest
    // Here the versions are single files, so the link points at the binary itself.
    home.makeSymlink(".grok/bin/grok", home.path(".grok/downloads/grok-1.2.3-macos-arm64"));
    const auto hp = home.homePath();
    const auto refused = [&](const char* name) {
        return oldCLIVersionRefusesDeletion(home.path(std::string(".grok/downloads/") + name));
    };
    EXPECT_TRUE(refused("grok-1.2.3-macos-arm64"));  // in use
    EXPECT_TRUE(refused("grok-1.2.4-macos-arm64"));  // newest binary
    EXPECT_TRUE(refused("grok-1.2.9-macos-arm64"));  // not a regular file
    EXPECT_EQ(cliVersion(hp + "/.grok/downloads/grok-1.2.3-macos-arm64/extra", hp), std::nullopt);

    // The new file is the newest now, so 1.2.4 is neither linked nor newest and is released. It
    // also shows that a name without a platform ending takes part in the comparison.
    home.writeFile(".grok/downloads/grok-1.2.5", "bin");
    EXPECT_FALSE(refused("grok-1.2.4-macos-arm64"));
}

// At least two number groups are needed, and none may be empty: `grok-1`, `grok-1..2` and
// `grok-1.2.` all fail. The optional ending is `-macos-` and one architecture without a further
// dash, so `arm-64` fails while `x86_64` passes.
TEST(ToolVersionNames, GrokBinaryNames) {
    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"grok-1.2.3", true},
        {"grok-1.2.3-macos-arm64", true},
        {"grok-1.2.3-macos-x86_64", true},
        {"grok-1", false},
        {"grok-1..2", false},
        {"grok-.1.2", false},
        {"grok-1.2.3-macos-", false},
        {"grok-1.2.3-macos-arm-64", false},
        {"grok-1.2.3-linux-x64", false},
        {"grok-1.2.", false},
        {"grok-", false},
        {"Grok-1.2.3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isGrokBinaryName(c.name), c.expected) << c.name;
}

// Runs of digits are compared as numbers, so 9 comes before 10, and a text that is the start of
// another comes first. The twenty-digit value does not fit in 64 bits, so the comparison must not
// depend on converting to an integer. Results are exactly -1, 0 or 1.
TEST(ToolVersionNames, NumericComparison) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1.0.9", "1.0.10", -1}, {"1.0.10", "1.0.9", 1}, {"1.0.10", "1.0.10", 0},  {"2", "10", -1},
        {"1.0", "1.0.1", -1},    {"a", "b", -1},         {"1.0.9a", "1.0.9b", -1}, {"99999999999999999999", "1", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(compareNumerically(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}
