/*
 * Checks which paths the developer scan proposes for its cache rows, before anything is measured.
 * Fixed rows list their candidates whether or not they exist, while the Gradle, JetBrains and Ruby
 * rows are built from the version or product folders found in the home. The same definitions feed
 * the set of claimed paths, and a separate table maps row labels to explanation keys.
 */
#include <gtest/gtest.h>

#include "Services/Developer/DevScanner.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

class DevDefinitions : public ::testing::Test {
protected:
    std::vector<fs::path> paths(std::initializer_list<std::string> relative) const {
        std::vector<fs::path> result;
        for (const auto& r : relative) result.push_back(home.path(r));
        return result;
    }
    // Returns the first row with this label. An unknown label records a failure and gives an empty
    // list, so the calling test carries on to its own comparison.
    std::vector<fs::path> pathsOfRow(const std::string& label) const {
        for (const auto& definition : DevScanner::globalCacheDefinitions())
            if (definition.label == label) return definition.paths;
        ADD_FAILURE() << "no row " << label;
        return {};
    }

    fixtures::TempHome home;
};

}  // namespace

TEST_F(DevDefinitions, AnEmptyHomeStillHasEveryRowWithItsCandidates) {
    const auto definitions = DevScanner::globalCacheDefinitions();
    // The exact count means that adding or removing a row has to be matched here.
    ASSERT_EQ(definitions.size(), 60u);
    EXPECT_EQ(definitions.front(),
              (DevCacheDefinition{"Xcode Derived Data", paths({"Library/Developer/Xcode/DerivedData"})}));
    // This row has no fixed candidates. Its paths come from folders found inside the browser
    // profile, so with an empty home it stays but lists nothing.
    EXPECT_EQ(definitions.back(), (DevCacheDefinition{"Antigravity Browser Cache", {}}));
    EXPECT_EQ(pathsOfRow("Ruby Gems"), paths({".gem/specs"}));
    EXPECT_EQ(pathsOfRow("Zsh Cache"), paths({".zsh_sessions", ".zcompdump"}));
}

TEST_F(DevDefinitions, GradleRowTakesDaemonVersionFoldersAndTheTempFolder) {
    home.makeFolder(".gradle/daemon/8.7");
    home.makeFolder(".gradle/daemon/8.5");
    home.makeFolder(".gradle/daemon/.hidden");
    // Neither the hidden folder nor the plain file counts as a daemon version. The result is
    // sorted, 8.5 before 8.7, and ends with .tmp, which is listed although it was never created.
    home.writeFile(".gradle/daemon/registry.bin", "x");
    EXPECT_EQ(DevScanner::gradleLeftoverPaths(home.home()),
              paths({".gradle/daemon/8.5", ".gradle/daemon/8.7", ".gradle/.tmp"}));
}

TEST_F(DevDefinitions, GradleRowIsEmptyWhenItsFolderLeadsIntoAProtectedPlace) {
    home.makeFolder("Documents/gradle/daemon/8.5");
    // The link takes .gradle into Documents. The whole row is then dropped, even the .tmp path
    // that is otherwise listed without being on disk.
    home.makeSymlink(".gradle", home.path("Documents/gradle"));
    EXPECT_TRUE(DevScanner::gradleLeftoverPaths(home.home()).empty());
}

TEST_F(DevDefinitions, JetBrainsRowTakesWhatEachProductHoldsButItsLocalHistory) {
    const std::string root = "Library/Caches/JetBrains/";
    home.makeFolder(root + "IntelliJIdea2024.1/index");
    home.makeFolder(root + "IntelliJIdea2024.1/caches");
    home.makeFolder(root + "IntelliJIdea2024.1/LocalHistory");
    home.makeFolder(root + "CLion2023.3/log");
    // A file directly under the root belongs to no product and is skipped. LocalHistory is left
    // out because it holds the user's own edit history, which cannot be rebuilt like an index.
    home.writeFile(root + "stray.txt", "x");
    EXPECT_EQ(DevScanner::jetBrainsCachePaths(home.home()),
              paths({root + "CLion2023.3/log", root + "IntelliJIdea2024.1/caches", root + "IntelliJIdea2024.1/index"}));
}

TEST_F(DevDefinitions, RubyRowTakesTheSpecsAndEachVersionsCache) {
    home.makeFolder(".gem/ruby/3.3.0");
    home.makeFolder(".gem/ruby/3.2.0");
    // The specs folder comes first, then one cache path per version in sorted order. None of these
    // three paths exists, since the versions alone decide them.
    EXPECT_EQ(DevScanner::gemDownloadCachePaths(home.home()),
              paths({".gem/specs", ".gem/ruby/3.2.0/cache", ".gem/ruby/3.3.0/cache"}));
}

TEST_F(DevDefinitions, ClaimedPathsCoverEveryRowAndTheClaimedRootsWhetherOrNotTheyExist) {
    home.writeFile(".gemini/antigravity-browser-profile/Local State", "{}");
    home.makeFolder(".gemini/antigravity-browser-profile/Default/GPUCache");
    const auto claimed = DevScanner::claimedGlobalCachePaths();
    // The JetBrains root is claimed as a whole although its row lists only the folders below each
    // product.
    for (const auto* relative : {"Library/Caches/JetBrains", "Library/Caches/ms-playwright", ".cache/ms-playwright",
                                 "Library/Caches/Homebrew", "Library/Application Support/Slack/Code Cache",
                                 ".zcompdump", ".expo/expo-go", ".gemini/antigravity-browser-profile/Default/GPUCache"})
        EXPECT_TRUE(claimed.contains(home.path(relative).string())) << relative;
    // A claim does not spread upwards: the parent shared by many caches stays unclaimed.
    EXPECT_FALSE(claimed.contains(home.path("Library/Caches").string()));
}

TEST(DevToolKeys, LabelsMapToTheirExplanationKeys) {
    const auto& keys = DevScanner::toolExplanationKeys();
    EXPECT_EQ(keys.size(), 65u);
    const std::pair<const char*, const char*> cases[]{
        {"Xcode Derived Data", "DerivedData"},
        {"Antigravity Browser Cache", "antigravity-browser-cache"},
        {"Old Grok Versions", "old-cli-versions"},
        {"Cursor Old Workspace Data", "orphaned-editor-workspace-storage"},
    };
    // at() throws for a label missing from the table, which also fails the test.
    for (const auto& [label, key] : cases) EXPECT_EQ(keys.at(label), key) << label;
    // A label that is absent from this table is used as the key itself.
    EXPECT_FALSE(keys.contains("Hex Package Cache"));  // its own key
}
