/*
 * Checks when an old version folder inside a browser's framework may be offered for deletion. The
 * fixture lays out a browser bundle with two versions and a Current link in a temporary home, and
 * replaces the shared list of running processes for the length of a test. Tests go through the
 * path-based entry points on that layout, and a final table feeds the bare decision function
 * directly. A version is held back when it is the current one, when a process has loaded it, or
 * when the browser runs without showing which version it uses.
 */
#include <gtest/gtest.h>

#include "ScopedRunningApps.h"
#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "support/TempHome.h"
#include "support/FixedRunningApps.h"

using namespace vantorel;
using namespace vantorel::DeletionSafetyPolicy;

namespace {

class BrowserFrameworks : public ::testing::Test {
protected:
    // The order of these members matters: chrome is built from home, and versions from chrome.
    // Destruction runs backwards, so the previous process list is put back before the temporary
    // home goes.
    fixtures::TempHome home;
    fixtures::ScopedRunningApps apps;
    std::string chrome = (home.roots().applications / "Google Chrome.app").string();
    std::string versions = chrome + "/Contents/Frameworks/Google Chrome Framework.framework/Versions";

    void SetUp() override {
        home.makeFolder(versions + "/119.0.6045.105");
        home.makeFolder(versions + "/120.0.6099.71");
        // The target is a bare folder name relative to Versions, so the text of the link is itself
        // the version.
        home.makeSymlink(versions + "/Current", "120.0.6099.71");
    }
    bool refused(const std::string& version) const {
        return staleBrowserFrameworkRefusesDeletion(versions + "/" + version);
    }
};

}  // namespace

TEST_F(BrowserFrameworks, OldVersionOfABrowserNotRunningIsOffered) {
    EXPECT_FALSE(refused("119.0.6045.105"));
    EXPECT_TRUE(refused("120.0.6099.71")) << "current";
    // The argument is one version folder, while the answer comes from the Current link beside it.
    EXPECT_EQ(currentFrameworkVersion(versions + "/119.0.6045.105"), "120.0.6099.71");
    EXPECT_EQ(evaluate(versions + "/119.0.6045.105"), DeletionSafetyDecision::allowed);
}

TEST_F(BrowserFrameworks, LoadedVersionIsRefused) {
    // The first path shows only that the browser runs. The second lies below
    // Versions/119.0.6045.105 and so names the loaded version, which is refused although Current
    // points at 120.
    apps.set(
        FixedRunningApps({FixedRunningApps::process(1, chrome + "/Contents/MacOS/Google Chrome"),
                          FixedRunningApps::process(2, versions + "/119.0.6045.105/Helpers/Google Chrome "
                                                                  "Helper.app/Contents/MacOS/Google Chrome Helper")}));
    EXPECT_TRUE(refused("119.0.6045.105"));
}

TEST_F(BrowserFrameworks, RunningBrowserWithoutAVisibleVersionRefusesEveryVersion) {
    apps.set(FixedRunningApps({FixedRunningApps::process(1, chrome + "/Contents/MacOS/Google Chrome")}));
    EXPECT_TRUE(refused("119.0.6045.105"));
    // Running with an empty set of versions is the uncertain case: something is loaded but no path
    // tells what, so the old version must be kept.
    const auto loaded = loadedFrameworkVersions(chrome, runningProcessPaths());
    EXPECT_TRUE(loaded.appIsRunning);
    EXPECT_TRUE(loaded.versions.empty());
}

TEST_F(BrowserFrameworks, UnreadableCurrentLinkAloneDoesNotRefuse) {
    std::filesystem::remove(versions + "/Current");
    // With the link gone nothing marks 120 as current, and with no browser process a missing link
    // is not reason enough to refuse.
    EXPECT_FALSE(refused("120.0.6099.71"));
}

TEST_F(BrowserFrameworks, OnlyVersionFoldersOfKnownBrowsersQualify) {
    // Hides the fixture's apps member, so the process list cannot be changed by that name in this
    // test.
    const auto apps = home.roots().applications.string();
    struct Case {
        std::string path;
        bool expected;
    };
    // The framework name has to match the name of the bundle, so Chrome.app with a Google Chrome
    // framework fails, as does a framework whose name lacks the browser's part. Current and the
    // bare Versions folder name no version, and a bundle in the home's own Applications folder
    // does not qualify.
    const Case cases[] = {
        {versions + "/119.0.6045.105", true},
        {versions + "/119.0.6045.105/Resources/x", true},
        {versions + "/Current/x", false},
        {versions, false},
        {apps + "/Chrome.app/Contents/Frameworks/Google Chrome Framework.framework/Versions/1", false},
        {apps + "/Brave Browser.app/Contents/Frameworks/ Framework.framework/Versions/1", false},
        {apps + "/Brave Browser.app/Contents/Frameworks/Brave Browser Framework.framework/Versions/1", true},
        {home.homePath() + "/Applications/Google Chrome.app/Contents/Frameworks/"
                           "Google Chrome Framework.framework/Versions/1",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(isWhitelistedStaleBrowserFrameworkPath(c.path), c.expected) << c.path;
    // False means only that this rule has no objection; the path does not concern it at all.
    EXPECT_FALSE(staleBrowserFrameworkRefusesDeletion(home.path("Library/Caches/x")));
}

TEST(StaleFrameworkDecision, OfferedOnlyWhenNeitherCurrentNorLoadedNorUncertain) {
    struct Case {
        const char* version;
        std::optional<std::string> current;
        std::set<std::string> loaded;
        bool running;
        bool offered;
    };
    // The running flag matters only while the loaded set is empty: running with {"2"} loaded still
    // offers "1", but running with nothing loaded does not. The name "Current" is turned down even
    // with no other objection.
    const Case cases[] = {
        {"1", "2", {}, false, true},
        {"2", "2", {}, false, false},
        {"1", "2", {"1"}, true, false},
        {"1", "2", {"2"}, true, true},
        {"1", std::nullopt, {}, true, false},
        {"1", std::nullopt, {}, false, true},
        {"Current", std::nullopt, {}, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shouldOfferStaleFrameworkVersion(c.version, c.current, c.loaded, c.running), c.offered) << c.version;
    // The last Versions folder in the path decides, whereas the browser's path below ends at the
    // first .app, so a helper bundle nested inside is not mistaken for the browser.
    EXPECT_EQ(frameworkVersion("/A.app/Versions/1/Versions/2/x"), "2");
    EXPECT_EQ(frameworkVersion("/A.app/Versions"), std::nullopt);
    EXPECT_EQ(browserAppPath("/Applications/A.app/Contents/B.app/x"), "/Applications/A.app");
    EXPECT_EQ(browserAppPath("/opt/x"), std::nullopt);
}
