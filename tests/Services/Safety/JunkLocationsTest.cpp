/*
 * Checks how cleanup candidates are found on a Mac-style home: media and container caches,
 * unfinished downloads, macOS installers, old browser framework versions and updater caches. Each
 * fixture test creates matching folders next to near misses, runs one discovery function and
 * compares the returned paths. Where a function promises an order the test compares it directly,
 * and elsewhere it sorts first. Most lookups take the home or a folder as an argument, while
 * staleChromiumFrameworkVersionURLs takes none and relies on the roots the temporary home has set
 * up.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Services/Safety/JunkLocations.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace std::chrono_literals;
namespace CDP = CacheDiscoveryPaths;
namespace fs = std::filesystem;

namespace {

class JunkLocations : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so home is ready although it is declared
    // further down.
    JunkLocations() { home.makeMacStyleHome(); }

    std::vector<fs::path> paths(std::initializer_list<std::string> relative) const {
        std::vector<fs::path> result;
        for (const auto& r : relative) result.push_back(home.path(r));
        return result;
    }

    fixtures::TempHome home;
};

// A fixed instant, passed in as the present, so a file aged exactly seven days stays exactly seven
// days old however long the test takes.
const Date now = Date{std::chrono::seconds{1'800'000'000}};

}  // namespace

TEST_F(JunkLocations, TelegramMediaOfDirectAccountsComesBeforeNestedOnes) {
    const std::string group = "Library/Group Containers/6N38VWS5BX.ru.keepcoder.Telegram/";
    home.makeFolder(group + "account-1/postbox/media");
    home.makeFolder(group + "stable/account-2/postbox/media");
    home.makeFolder(group + "account-3/postbox");  // no media folder
    // A folder below stable counts only when its name marks an account, so other is left out even
    // though it has postbox/media. With account-3 lacking media, two of the four trees remain.
    home.makeFolder(group + "stable/other/postbox/media");

    const auto found = CDP::telegramMediaCacheURLs(home.home());
    // An assertion rather than an expectation, since the lines below index into the result.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].url, home.path(group + "account-1/postbox/media"));
    EXPECT_EQ(found[1].url, home.path(group + "stable/account-2/postbox/media"));
    EXPECT_EQ(found[0].headline, "Telegram Media Cache");
    EXPECT_EQ(found[0].key, "Telegram Media Cache");
}

TEST_F(JunkLocations, ContainerCachesAreTheSubfoldersOrElseTheCachesFolder) {
    const std::string containers = "Library/Containers/";
    // This container has a subfolder, so images is reported and index.db beside it is not. The
    // next two have no subfolder, one holding just a file and one being empty, and there the
    // Caches folder itself is reported.
    home.makeFolder(containers + "com.example.sub/Data/Library/Caches/images");
    home.writeFile(containers + "com.example.sub/Data/Library/Caches/index.db");
    home.writeFile(containers + "com.example.files/Data/Library/Caches/index.db");
    home.makeFolder(containers + "com.example.empty/Data/Library/Caches");
    home.makeFolder(containers + "com.example.none/Data");
    // This container and the input method below it have a cache subfolder like the first one, yet
    // neither may appear in the result.
    home.makeFolder(containers + "com.apple.Safari/Data/Library/Caches/WebKit");
    home.makeFolder(containers + "com.example.InputMethod.Keys/Data/Library/Caches/x");

    auto found = CDP::containerCacheURLs(home.home());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, paths({containers + "com.example.empty/Data/Library/Caches",
                            containers + "com.example.files/Data/Library/Caches",
                            containers + "com.example.sub/Data/Library/Caches/images"}));
}

TEST_F(JunkLocations, UnfinishedDownloadsQualifyAtSevenDaysAndAreSorted) {
    struct Case {
        const char* name;
        bool folder;
        std::chrono::seconds age;
        bool found;
    };
    // The limit includes the seventh day: an age of 168 hours qualifies and 167 hours does not.
    const Case cases[]{
        {"b.zip.crdownload", false, 7 * 24h, true},
        {"a.iso.part", false, 30 * 24h, true},
        {"c.zip.crdownload", false, 7 * 24h - 1h, false},
        {"d.DOWNLOAD", true, 8 * 24h, true},  // extensions ignore case; a .download folder counts
        {"e.part", true, 8 * 24h, false},     // a .part folder does not
        {"f.zip", false, 30 * 24h, false},
    };
    for (const auto& c : cases) {
        const std::string relative = std::string("Downloads/") + c.name;
        c.folder ? home.makeFolder(relative) : home.writeFile(relative, "x");
        // The age is set last, because creating the entry stamps it with the current time.
        home.setModificationTime(relative, now - c.age);
    }
    std::vector<fs::path> expected;
    for (const auto& c : cases)
        if (c.found) expected.push_back(home.path(std::string("Downloads/") + c.name));
    // The result is compared unsorted against this sorted list, so the function has to return path
    // order itself: a.iso.part comes before b.zip.crdownload although the table creates it second.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CDP::unfinishedDownloadURLs(home.home(), now), expected);
}

// Name and bundle identifier must both fit. The bare "Install macOS" has no release name after it,
// "macOS Install" has the words the wrong way round, and the lookalike carries a foreign
// identifier.
TEST_F(JunkLocations, OnlyInstallAssistantBundlesNamedInstallMacOSAreInstallers) {
    const auto applications = home.roots().applications.string();
    home.tree().writeAppBundle(applications, "Install macOS Sonoma", "com.apple.InstallAssistant.macOSSonoma");
    home.tree().writeAppBundle(applications, "Install macOS Ventura", "com.apple.InstallAssistant.macOSVentura");
    home.tree().writeAppBundle(applications, "Install macOS", "com.apple.InstallAssistant.Seed");
    home.tree().writeAppBundle(applications, "macOS Install", "com.apple.InstallAssistant.Seed");
    home.tree().writeAppBundle(applications, "Install macOS Lookalike", "com.example.lookalike");

    EXPECT_EQ(CDP::macOSInstallerURLs(applications),
              (std::vector<fs::path>{applications + "/Install macOS Sonoma.app",
                                     applications + "/Install macOS Ventura.app"}));
}

TEST_F(JunkLocations, StaleFrameworkVersionsAreThoseTheCurrentLinkDoesNotName) {
    const auto frameworks = home.roots().applications / "Google Chrome.app/Contents/Frameworks";
    const auto versions = frameworks / "Google Chrome Framework.framework/Versions";
    fs::create_directories(versions / "119.0");
    fs::create_directories(versions / "120.0");
    // A second framework in the same folder, also with a Versions folder. It must neither be
    // picked as the browser's framework nor have its 1.0 reported as stale.
    fs::create_directories(frameworks / "Helper.framework/Versions/1.0");
    EXPECT_TRUE(CDP::staleChromiumFrameworkVersionURLs().empty());  // no "Current" link: nothing is certain

    fs::create_directory_symlink(versions / "120.0", versions / "Current");  // absolute target
    EXPECT_EQ(CDP::chromiumFrameworkVersionsDir(home.roots().applications / "Google Chrome.app"), versions);
    EXPECT_EQ(CDP::staleChromiumFrameworkVersionURLs(), (std::vector<fs::path>{versions / "119.0"}));

    // The old link has to go first, since creating a link over an existing name fails.
    fs::remove(versions / "Current");
    // A relative target is read from the folder that holds the link. With 119.0 now current, the
    // answer flips to 120.0, which also shows that the link decides and not the higher number.
    fs::create_directory_symlink("119.0", versions / "Current");  // relative target
    EXPECT_EQ(CDP::staleChromiumFrameworkVersionURLs(), (std::vector<fs::path>{versions / "120.0"}));
}

TEST(JunkLocationNames, BrowserNameOfAFrameworkVersion) {
    // An enclosing app bundle gives the name, here with its Beta suffix that the framework lacks.
    // Without a bundle the framework's own name is used, less its ending, and a trailing slash
    // changes nothing.
    const std::pair<const char*, const char*> cases[]{
        {"/Applications/Google Chrome Beta.app/Contents/Frameworks/Google Chrome Framework.framework/Versions/119.0",
         "Google Chrome Beta"},
        {"/opt/Foo Framework.framework/Versions/2.0", "Foo"},
        {"/opt/Foo Framework.framework/Versions/2.0/", "Foo"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(CDP::chromiumBrowserAppName(path), name) << path;
}

TEST_F(JunkLocations, ElectronUpdaterCacheNeedsAPendingFolder) {
    home.makeFolder("Library/Caches/com.app.one-updater/pending");
    home.makeFolder("Library/Caches/com.app.two-UPDATER/pending");
    // Here pending is a plain file, which does not count as the folder the check needs. The fourth
    // case has the folder but lacks the -updater ending, which may be in either letter case.
    home.writeFile("Library/Caches/com.app.three-updater/pending", "a file");
    home.makeFolder("Library/Caches/com.app.four/pending");
    const std::pair<const char*, bool> cases[]{
        {"Library/Caches/com.app.one-updater", true},
        {"Library/Caches/com.app.two-UPDATER", true},
        {"Library/Caches/com.app.three-updater", false},
        {"Library/Caches/com.app.four", false},
    };
    for (const auto& [relative, expected] : cases)
        EXPECT_EQ(CDP::isElectronUpdaterCache(home.path(relative)), expected) << relative;
}

TEST_F(JunkLocations, AdobeMediaCachesInTableOrderAndOnlyReadableOnes) {
    const std::string adobe = "Library/Application Support/Adobe/Common/";
    home.makeFolder(adobe + "Media Cache");
    home.makeFolder("Documents/Media Cache Files");
    home.makeSymlink(adobe + "Media Cache Files", home.path("Documents/Media Cache Files"));

    const auto full = CDP::adobeMediaCacheURLs(home.home(), ScanAccess::full);
    ASSERT_EQ(full.size(), 2u);
    // The linked folder is reported under the link's own path, not under Documents where it leads.
    // It comes first although Media Cache was created before it, so the order is not that of
    // creation.
    EXPECT_EQ(full[0], (CDP::MediaCacheURL{home.path(adobe + "Media Cache Files"), "Adobe Media Cache Files",
                                           "Adobe Media Cache Files"}));
    EXPECT_EQ(full[1], (CDP::MediaCacheURL{home.path(adobe + "Media Cache"), "Adobe Media Cache Database",
                                           "Adobe Media Cache"}));
    // Without Full Disk Access a link into the documents folder is not followed.
    const auto limited = CDP::adobeMediaCacheURLs(home.home(), ScanAccess::limited);
    // Only the real folder is left; the entry behind the link is dropped without disturbing the
    // other.
    ASSERT_EQ(limited.size(), 1u);
    EXPECT_EQ(limited[0].url, home.path(adobe + "Media Cache"));
}
