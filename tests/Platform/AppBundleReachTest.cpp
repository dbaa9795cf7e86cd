/*
 * Checks how app bundles are found below a folder and how deep a given bundle lies, using real
 * folders in a temporary home. Two routes are compared throughout: the walk, which lists bundles
 * from a root, and folderDepth(), which judges one path against a list of roots. They must agree,
 * so a bundle the walk leaves out gets no depth either. Further tests cover reading identifiers
 * from Info.plist, bundle-like folder names and the registry built on the walk.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/AppBundleReach.h"
#include "Platform/AppBundles.h"
#include "support/TempHome.h"

using namespace vantorel;
using vantorel::fixtures::TempHome;
namespace fs = std::filesystem;

namespace {

class AppBundleReachTest : public ::testing::Test {
protected:
    fs::path root() const { return home.roots().applications; }

    // A bundle below the root, `folders` folders down.
    fs::path bundleAtDepth(int folders, const std::string& name) const {
        fs::path folder = root();
        for (int i = 0; i < folders; ++i) folder /= "d" + std::to_string(i);
        // The folders are named d0, d1 and so on, so depth 32 ends in d31. Depth 0 puts the bundle
        // directly in the root.
        return home.tree().writeAppBundle(folder.string(), name, "com.example." + name);
    }

    // value() throws when the walk has no answer, so a test that forgot to create the root fails
    // here instead of seeing an empty list.
    std::vector<fs::path> walk() const { return AppBundleReach::appBundleURLs(root()).value(); }

    std::optional<int> depth(const fs::path& bundle) const {
        return AppBundleReach::folderDepth(bundle.string(), {root().string()});
    }

    // GoogleTest builds a new fixture object for each test, so bundles written by one test are not
    // seen by the next.
    TempHome home;
};

bool contains(const std::vector<fs::path>& list, const fs::path& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST_F(AppBundleReachTest, FindsAppsThirtyTwoFoldersDownButNotThirtyThree) {
    const auto top = bundleAtDepth(0, "Top");
    const auto deepest = bundleAtDepth(32, "Deepest");
    // One folder, d32, is added beside the deepest bundle, which makes 33 folders in all, one past
    // the limit.
    const auto tooDeep = home.tree().writeAppBundle((deepest.parent_path() / "d32").string(), "TooDeep", "x.y.z");
    const auto found = walk();
    EXPECT_TRUE(contains(found, top));
    EXPECT_TRUE(contains(found, deepest));
    EXPECT_FALSE(contains(found, tooDeep));
    EXPECT_EQ(depth(top), 0);
    EXPECT_EQ(depth(deepest), 32);
    EXPECT_EQ(depth(tooDeep), std::nullopt);
}

TEST_F(AppBundleReachTest, NeverTakesOrEntersWhatTheWalkMustNot) {
    struct Case {
        const char* folder;  // below the root
        bool found;
    };
    const Case cases[] = {
        {"X.APP", false},               // bundle-named (case aside): neither taken nor entered
        {"Outer.app/Contents", false},  // an app inside an app
        {".hidden", false},             // hidden folder
        {"Plugins.bundle", false},      // a package
        {"Vendor/Tools", true},         // plain folders
    };
    std::vector<std::pair<fs::path, bool>> bundles;
    for (const auto& test : cases)
        bundles.emplace_back(home.tree().writeAppBundle((root() / test.folder).string(), "Inner", "com.example.in"),
                             test.found);
    const auto found = walk();
    for (const auto& [bundle, expected] : bundles) {
        SCOPED_TRACE(bundle.string());
        EXPECT_EQ(contains(found, bundle), expected);
        // The depth must be missing exactly where the walk finds nothing, or the two would
        // disagree about which apps are within reach.
        EXPECT_EQ(depth(bundle).has_value(), expected);
    }
    // The outer bundle itself is taken, and "X.APP" is not (the test is exact).
    EXPECT_TRUE(contains(found, root() / "Outer.app"));
    EXPECT_FALSE(contains(found, root() / "X.APP"));
}

TEST_F(AppBundleReachTest, TakesALinkNamedLikeAnAppButFollowsNoLinkedFolder) {
    const auto elsewhere = home.base() / "Elsewhere";
    const auto real = home.tree().writeAppBundle(elsewhere.string(), "Real", "com.example.real");
    const auto link = root() / "Linked.app";
    // The links need an existing parent folder, and the bundle written above lies outside the
    // root.
    fs::create_directories(root());
    fs::create_directory_symlink(real, link);
    fs::create_directory_symlink(elsewhere, root() / "Folder Link");
    const auto found = walk();
    // Comparing the whole list shows two things: the link is reported under its own path, not its
    // target's, and Real.app is not reached a second time through "Folder Link".
    EXPECT_EQ(found, std::vector<fs::path>{link});
    EXPECT_EQ(depth(root() / "Folder Link/Real.app"), std::nullopt);
}

TEST_F(AppBundleReachTest, AMissingRootHasNoAnswerAndAnEmptyOneAnEmptyList) {
    // A missing root gives no value and an empty one gives an empty list, so callers can tell
    // "could not look" from "nothing there".
    EXPECT_EQ(AppBundleReach::appBundleURLs(home.base() / "missing"), std::nullopt);
    fs::create_directories(root());
    EXPECT_EQ(AppBundleReach::appBundleURLs(root()), std::vector<fs::path>{});
}

TEST_F(AppBundleReachTest, TheSkipRuleKeepsTheWalkAndTheDepthOutOfAFolder) {
    const auto skipped = home.tree().writeAppBundle((root() / "build").string(), "Built", "com.example.built");
    const auto kept = bundleAtDepth(1, "Kept");
    // The rule is asked about folders, and returning true keeps the folder and what lies below it
    // out of reach.
    const AppBundleReach::SkipRule skips = [](const fs::path& folder, const AppBundleReach::EntryTest&) {
        return folder.filename() == "build";
    };
    EXPECT_EQ(AppBundleReach::appBundleURLs(root(), skips).value(), std::vector<fs::path>{kept});
    EXPECT_EQ(AppBundleReach::folderDepth(skipped.string(), {root().string()}, skips), std::nullopt);
    // Without the rule the same bundle has depth 1, so it is the rule that hid it above.
    EXPECT_EQ(AppBundleReach::folderDepth(skipped.string(), {root().string()}), 1);
}

TEST_F(AppBundleReachTest, TheDepthIsMeasuredAgainstTheFirstRootThatHoldsTheApp) {
    const auto app = home.tree().writeAppBundle((root() / "Sub").string(), "A", "com.example.a");
    // Both roots hold the app, and the order of the list decides: 1 from the outer root, 0 from
    // "Sub" when that comes first.
    EXPECT_EQ(AppBundleReach::folderDepth(app.string(), {root().string(), (root() / "Sub").string()}), 1);
    EXPECT_EQ(AppBundleReach::folderDepth(app.string(), {(root() / "Sub").string(), root().string()}), 0);
    EXPECT_EQ(AppBundleReach::folderDepth(app.string(), {(home.base() / "Other").string()}), std::nullopt);
    EXPECT_EQ(AppBundleReach::folderDepth((root() / "Sub/readme.txt").string(), {root().string()}), std::nullopt);
}

TEST_F(AppBundleReachTest, EveryBundleTheWalkFindsHasTheDepthOfItsFolders) {
    for (const char* folder : {"", "Utilities", "Vendor/Suite", "a/b/c/d"})
        home.tree().writeAppBundle((root() / folder).string(), "App", "com.example.app");
    const auto found = walk();
    ASSERT_EQ(found.size(), 4u);
    for (const auto& bundle : found) {
        // For "a/b/c/d" the relative path is a/b/c/d/App.app. That has 5 parts, and leaving out
        // the bundle itself gives depth 4.
        const auto relative = bundle.lexically_relative(root());
        EXPECT_EQ(depth(bundle), static_cast<int>(std::distance(relative.begin(), relative.end())) - 1);
    }
}

TEST_F(AppBundleReachTest, ReadsTheIdentifierOfEveryBundleLayout) {
    const auto wrapped = home.base() / "Wrapped.app";
    // The identifier here is present but empty, which must count as none so that the search goes
    // on to WrappedBundle/Info.plist.
    home.writeFile((wrapped / "Contents/Info.plist").string(),
                   "<plist><dict><key>CFBundleIdentifier</key><string></string></dict></plist>");
    home.writeFile((wrapped / "WrappedBundle/Info.plist").string(),
                   "<plist><dict><key>CFBundleIdentifier</key><string>com.example.ios</string></dict></plist>");
    const auto flat = home.base() / "Flat.bundle";
    home.writeFile((flat / "Info.plist").string(),
                   "<plist><dict><key>CFBundleIdentifier</key><string>com.example.flat</string></dict></plist>");
    EXPECT_EQ(AppBundleReach::bundleID(wrapped), "com.example.ios");
    EXPECT_EQ(AppBundleReach::bundleID(flat), "com.example.flat");
    EXPECT_EQ(AppBundleReach::bundleID(home.base() / "None.app"), std::nullopt);
    EXPECT_TRUE(AppBundleReach::readInfoPlist(home.base() / "None.app").empty());
    // An identifier that is not a string is treated as absent, without an exception from the JSON
    // library.
    EXPECT_EQ(AppBundleReach::bundleIDIn(nlohmann::json{{"CFBundleIdentifier", 3}}), std::nullopt);
}

TEST(AppBundleNames, BundleExtensionsAreRecognisedWithoutRegardToCase) {
    for (const char* name : {"A.app", "X.APP", "Kit.Framework", "Ext.systemextension", "Thing.wdgt"})
        EXPECT_TRUE(AppBundleReach::isBundleFolderName(name)) << name;
    // A name needs something before the dot, and the last extension decides: ".app" has no stem,
    // and "A.app.zip" ends in zip.
    for (const char* name : {"app", "Folder", "notes.txt", ".app", "A.app.zip"})
        EXPECT_FALSE(AppBundleReach::isBundleFolderName(name)) << name;
    // The size is fixed here, so adding or dropping an extension means changing this number too.
    EXPECT_EQ(AppBundleReach::bundleFolderExtensions().size(), 16u);
}

}  // namespace

namespace {

TEST(AppRegistryTest, ListsWhatTheWalkFindsInTheApplicationAndSystemFolders) {
    TempHome home;
    const auto deep =
        home.tree().writeAppBundle((home.roots().applications / "Vendor/Suite").string(), "Deep", "com.example.deep");
    const auto mine = home.tree().writeAppBundle("Applications", "Mine", "com.example.MINE");
    const auto system =
        home.tree().writeAppBundle((home.roots().system / "Applications").string(), "Mail", "com.apple.mail");
    // The enclosing folder is itself named like a bundle, so Inside must be missing from the list
    // and from the lookup by identifier below.
    home.tree().writeAppBundle((home.roots().applications / "Odd.APP").string(), "Inside", "com.example.inside");
    EXPECT_EQ(AppRegistry::installedApplications(), (std::vector<fs::path>{deep, mine, system}));
    // The bundle was written with "MINE" in capitals, so this lookup works only if letter case is
    // ignored.
    EXPECT_EQ(AppRegistry::applicationURLs("COM.example.mine"), std::vector<fs::path>{mine});
    EXPECT_EQ(AppBundles::urlForBundleIdentifier("com.example.inside"), std::nullopt);

    AppRegistry::setBundleLister([&] { return std::vector<fs::path>{system}; });
    EXPECT_EQ(AppRegistry::Index().applications(), std::vector<fs::path>{system});
    // An empty function brings the folder walk back. The lister is set on the class, not on an
    // object, and the lambda refers to a local of this test, so it must not stay in place after
    // the test ends.
    AppRegistry::setBundleLister({});
    EXPECT_EQ(AppRegistry::Index().applications().size(), 3u);
}

}  // namespace
