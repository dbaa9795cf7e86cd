/*
 * Checks which downloaded browser builds no linked Playwright package needs any more. Files in
 * .links name package folders, the browsers.json of each package lists the revisions it needs, and
 * a build in the root that none of them lists is offered. The scan through definitions and the
 * later refusesDeletion call rest on the same evidence, and one link that cannot be followed is
 * enough to hold back every build. The fixture's SetUp creates one good link and a mix of needed
 * and unneeded builds, which the tests then disturb.
 */
#include <gtest/gtest.h>

#include "Services/DevPolicies/PlaywrightBuildScanPolicy.h"
#include "Services/DevPolicies/PolicyTestSupport.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace PlaywrightPolicy = PlaywrightBuildScanPolicy;
using fixtures::hoursBefore;
using fixtures::policyNow;

namespace {

constexpr const char* root = "Library/Caches/ms-playwright";

class PlaywrightBuilds : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder name is the browser name with its dashes turned into underscores, then a dash
        // and the revision: chromium-tip-of-tree at 1300 needs chromium_tip_of_tree-1300. An
        // override adds to the plain revision, so webkit keeps 2000, 2009 and
        // webkit_mac12_special-2009.
        link("web", R"({"browsers":[{"name":"chromium","revision":"1105"},
                       {"name":"chromium-tip-of-tree","revision":"1300"},
                       {"name":"webkit","revision":"2000","revisionOverrides":{"mac12":"2009"}}]})");
        // Only chromium-1091 and firefox-1400 are absent from the list above, so these two are the
        // ones expected to be offered.
        for (const char* build : {"chromium-1091", "chromium-1105", "chromium_tip_of_tree-1300", "webkit-2000",
                                  "webkit-2009", "webkit_mac12_special-2009", "firefox-1400"})
            home.makeFolder(std::string(root) + "/" + build);
    }
    // A package folder with its browsers.json, linked from the root.
    void link(const std::string& name, const std::string& browsersJSON) const {
        home.writeFile("projects/" + name + "/node_modules/playwright-core/browsers.json", browsersJSON);
        // The link is a plain file whose whole text is the absolute package path, without a line
        // break at the end.
        home.writeFile(std::string(root) + "/.links/" + name,
                       home.path("projects/" + name + "/node_modules/playwright-core").string());
    }
    // Reuse is off by default, so each call reads the packages again and sees what a test has just
    // changed.
    bool refuses(std::string_view relative, Date now = policyNow, bool reuse = false) const {
        return PlaywrightPolicy::refusesDeletion(home.path(relative), home.homePath(), now, ScanAccess::full, reuse,
                                                 fixtures::openPrivacyRules());
    }
    std::vector<fs::path> offered() const {
        const auto definitions =
            PlaywrightPolicy::definitions(home.home(), ScanAccess::full, policyNow, fixtures::openPrivacyRules());
        // No definitions and no paths both come back as an empty list, which is how the tests
        // recognise a hidden root.
        if (definitions.empty()) return {};
        // EXPECT rather than ASSERT, because the fatal macros can only be used in functions that
        // return void.
        EXPECT_EQ(definitions[0].label, "Unused Playwright Browsers");
        return definitions[0].paths;
    }
    std::string build(const char* name) const { return std::string(root) + "/" + name; }

    fixtures::TempHome home;
};

}  // namespace

TEST_F(PlaywrightBuilds, BuildsNoLinkedPackageNeedsAreOfferedAndDeletable) {
    EXPECT_EQ(offered(), (std::vector<fs::path>{home.path(build("chromium-1091")), home.path(build("firefox-1400"))}));
    EXPECT_FALSE(refuses(build("chromium-1091")));
    for (const char* kept :
         {"chromium-1105", "chromium_tip_of_tree-1300", "webkit-2000", "webkit-2009", "webkit_mac12_special-2009"})
        EXPECT_TRUE(refuses(build(kept))) << kept;
    // Not builds, or not directly in a root: refused; outside both roots: not this rule's.
    home.writeFile(build("chromium-1092"), "");
    // The file chromium-1092 has a valid build name but is not a folder. The last path spells the
    // root with other capitals and is still refused instead of passing as a place outside the
    // roots.
    for (const char* path :
         {"Library/Caches/ms-playwright/chromium-1092", "Library/Caches/ms-playwright",
          "Library/Caches/ms-playwright/chromium-1091/chrome", "Library/Caches/MS-Playwright/chromium-1091"})
        EXPECT_TRUE(refuses(path)) << path;
    EXPECT_FALSE(refuses("Library/Caches/com.example/chromium-1091"));
}

TEST_F(PlaywrightBuilds, BuildFolderNamesAreExact) {
    // The part after the dash must be one to nine digits: 123456789 passes and 1234567890 does
    // not. The browser name must be a known one in lower case, so "safari-1" fails although its
    // form is right.
    const std::pair<const char*, bool> cases[] = {
        {"chromium-1091", true}, {"chromium-123456789", true}, {"chromium-1234567890", false},
        {"chromium-", false},    {"Chromium-1091", false},     {"chromium_headless_shell-1", true},
        {"chromium-12a", false}, {"safari-1", false},          {"chromium", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(PlaywrightPolicy::isBuildFolderName(name), expected) << name;
}

TEST_F(PlaywrightBuilds, AnInstallLockOrAnUnreadableLinkHidesTheRootAndRefusesEveryBuild) {
    home.writeFile(std::string(root) + "/__dirlock", "");
    // A lock ten minutes old counts as an install in progress; at two hours it is stale and the
    // builds are offered again.
    home.setModificationTime(std::string(root) + "/__dirlock", policyNow - std::chrono::minutes(10));
    EXPECT_TRUE(offered().empty());
    EXPECT_TRUE(refuses(build("chromium-1091")));
    home.setModificationTime(std::string(root) + "/__dirlock", hoursBefore(2));
    EXPECT_FALSE(offered().empty());

    // Each bad link is written beside the good "web" link, so these cases also show that a valid
    // link does not make up for a broken one.
    const struct {
        const char* what;
        std::string contents;
    } broken[] = {
        {"link ending in a newline", home.path("projects/web/node_modules/playwright-core").string() + "\n"},
        {"package without browsers.json", home.path("projects/gone").string()},
        {"relative link", "projects/web"},
    };
    for (const auto& c : broken) {
        home.writeFile(std::string(root) + "/.links/other", c.contents);
        EXPECT_TRUE(offered().empty()) << c.what;
        EXPECT_TRUE(refuses(build("chromium-1091"))) << c.what;
    }
    fs::remove(home.path(std::string(root) + "/.links/other"));
    // Without any link nothing tells which builds are needed, so the result is refusal and not
    // "all unused".
    fs::remove(home.path(std::string(root) + "/.links/web"));
    EXPECT_TRUE(refuses(build("chromium-1091"))) << "an empty link folder proves nothing";
}

TEST_F(PlaywrightBuilds, BrowsersJSONMustListNamedRevisions) {
    // An empty list is a valid answer, a package that needs no builds. It must stay distinct from
    // nullopt, which means the file could not be understood.
    EXPECT_EQ(PlaywrightPolicy::buildFolders(R"({"browsers":[]})"), std::set<std::string>{});
    // Revisions must be strings, in overrides too: the number 1105 or 2 invalidates the whole
    // file, not just its own entry.
    for (const char* bad :
         {"[]", "{}", R"({"browsers":[{"name":"chromium"}]})", R"({"browsers":[{"name":"chromium","revision":1105}]})",
          R"({"browsers":[{"name":"webkit","revision":"1","revisionOverrides":{"mac12":2}}]})", "not json"})
        EXPECT_EQ(PlaywrightPolicy::buildFolders(bad), std::nullopt) << bad;
}

TEST_F(PlaywrightBuilds, AReadWithinTenSecondsIsReusedOnRequest) {
    // The counter is compared by difference, since earlier tests may already have raised it.
    const auto before = PlaywrightPolicy::packageReadCount();
    EXPECT_FALSE(refuses(build("chromium-1091"), policyNow, true));
    // Three seconds after the first read a different build is judged from the same packages, so
    // the count stays at one.
    EXPECT_FALSE(refuses(build("firefox-1400"), policyNow + std::chrono::seconds(3), true));
    EXPECT_EQ(PlaywrightPolicy::packageReadCount() - before, 1u);
    EXPECT_FALSE(refuses(build("chromium-1091"), policyNow + std::chrono::seconds(13), true));
    EXPECT_EQ(PlaywrightPolicy::packageReadCount() - before, 2u);
    // The latest read was at 13 seconds. A clock of 5 seconds lies before it, and a read from the
    // future is not reused.
    EXPECT_FALSE(refuses(build("chromium-1091"), policyNow + std::chrono::seconds(5), true)) << "before the read";
    EXPECT_EQ(PlaywrightPolicy::packageReadCount() - before, 3u);
    // Only one second after the last read, yet with reuse off the packages are read again.
    EXPECT_FALSE(refuses(build("chromium-1091"), policyNow + std::chrono::seconds(6), false));
    EXPECT_EQ(PlaywrightPolicy::packageReadCount() - before, 4u);
}

TEST_F(PlaywrightBuilds, PackagesOnDrivesOrBehindProtectedPlacesAreNotRead) {
    const auto drive = home.roots().volumes / "Drive/app";
    // The file is valid and asks for no builds, so if it were read, chromium-1091 would still be
    // offered. Its place on a drive is what hides the root.
    home.writeFile((drive / "browsers.json").string(), R"({"browsers":[]})");
    home.writeFile(std::string(root) + "/.links/drive", drive.string());
    EXPECT_TRUE(offered().empty());
    // This link has to go, because it would cause a refusal by itself and spoil the last
    // expectation below.
    fs::remove(home.path(std::string(root) + "/.links/drive"));

    const auto closed = fixtures::closedPrivacyRules();
    // The closed rules deny reading under limited access and allow it under full access, so the
    // same build is refused here and deletable in the next check.
    EXPECT_TRUE(PlaywrightPolicy::refusesDeletion(home.path(build("chromium-1091")), home.homePath(), policyNow,
                                                  ScanAccess::limited, false, closed));
    EXPECT_FALSE(PlaywrightPolicy::refusesDeletion(home.path(build("chromium-1091")), home.homePath(), policyNow,
                                                   ScanAccess::full, false, closed));
}
