/*
 * Checks how browser caches are found and moved to the trash, using a temporary home folder laid
 * out like a Mac's. Tests write app bundles and cache folders into it, then ask the cleaner for
 * installed browsers, for one browser's folders, or for a clean of listed entries. Listing and
 * cleaning are separate steps, so a clean has to look at the disk again, and one test changes the
 * home between the two. Where byte totals matter, a FakeSizing object is created before the clean
 * and stands in for real measuring.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>

#include "Platform/Trash.h"
#include "Services/Junk/BrowserCacheCleaner.h"
#include "Services/Safety/CacheDiscoveryPaths.h"
#include "ScanEvents.h"
#include "support/FakeSizing.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

class Browsers : public ::testing::Test {
protected:
    Browsers() { home.makeMacStyleHome(); }

    // An application bundle whose Info.plist declares the URL schemes.
    void installApp(const fs::path& folder, const std::string& fileName, const std::string& id,
                    const std::vector<std::string>& schemes = {},
                    const std::optional<std::string>& displayName = std::nullopt) const {
        // The values go into the XML as they are, so a test must not pass text holding characters
        // such as & or <.
        std::string plist =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleIdentifier</key><string>" +
            id + "</string>";
        if (displayName) plist += "<key>CFBundleDisplayName</key><string>" + *displayName + "</string>";
        // Without schemes the key is left out altogether rather than written as an empty array.
        // That is how Safari is installed below, to show that a known identifier is enough.
        if (!schemes.empty()) {
            plist += "<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key><array>";
            for (const auto& scheme : schemes) plist += "<string>" + scheme + "</string>";
            plist += "</array></dict></array>";
        }
        plist += "</dict></plist>\n";
        home.writeFile((folder / (fileName + ".app") / "Contents/Info.plist").string(), plist);
    }
    fs::path applications() const { return home.roots().applications; }
    fs::path at(std::string_view relative) const { return home.path(relative); }

    // Chrome's caches: its caches folder, its container's and those of its
    // user-data folder, with a folder the cleaner must not take beside them.
    std::vector<fs::path> makeChromeCaches() const {
        // The order of the returned list matters: tests compare it element by element with
        // folders() and pick folders by index. 0 is the caches folder, 1 the container's, 2
        // Default/Cache, 3 Default/Code Cache, 4 Default/GPUCache and 5 GrShaderCache.
        const std::string data = "Library/Application Support/Google/Chrome/";
        home.makeFolder("Library/Caches/com.google.Chrome/Cache_Data");
        home.makeFolder("Library/Containers/com.google.Chrome/Data/Library/Caches/com.google.Chrome");
        home.writeFile(data + "Local State", "{}");
        home.makeFolder(data + "Default/Cache/Cache_Data");
        home.makeFolder(data + "Default/Code Cache");
        home.makeFolder(data + "Default/GPUCache");
        home.makeFolder(data + "GrShaderCache");
        // Default/Cache above has a Cache_Data folder inside and is expected; this one has none,
        // so it is missing from the returned list.
        home.makeFolder(data + "Profile 1/Cache");  // no HTTP cache layout
        return {at("Library/Caches/com.google.Chrome"),
                at("Library/Containers/com.google.Chrome/Data/Library/Caches/com.google.Chrome"),
                at(data + "Default/Cache"),
                at(data + "Default/Code Cache"),
                at(data + "Default/GPUCache"),
                at(data + "GrShaderCache")};
    }

    fixtures::TempHome home;
};

std::vector<std::string> namesOf(const std::vector<BrowserCacheEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

}  // namespace

TEST(BrowserIdentifiers, OnlyLettersDigitsDotsAndHyphensAfterALetterOrDigit) {
    // The empty string is a case of its own: it has no first character that could be a letter or
    // digit.
    const std::pair<const char*, bool> cases[]{
        {"com.google.Chrome", true}, {"app.zen-browser.zen", true}, {"9lives", true},
        {"-leading.hyphen", false},  {".leading.dot", false},       {"under_score", false},
        {"with space", false},       {"../escape", false},          {"", false},
    };
    for (const auto& [id, valid] : cases) EXPECT_EQ(BrowserCacheCleaner::isValidBundleIdentifier(id), valid) << id;
}

TEST_F(Browsers, KnownBrowsersAndAppsOpeningWebLinksAreListedInFinderOrder) {
    installApp(applications(), "Safari", "com.apple.Safari");  // known: no schemes needed
    // "Surfer 10" and "Surfer 2" tell number-aware sorting from plain text sorting, which would
    // put the 10 first because '1' comes before '2'.
    installApp(applications(), "Surfer 10", "com.example.surfer10", {"http", "https"});
    // The schemes are in the other order here, and the display name differs from the file name.
    // The expected list holds "Surfer 2", so the declared name wins over "surfer-two".
    installApp(applications(), "surfer-two", "com.example.surfer2", {"https", "http"}, "Surfer 2");
    // The next four must all be missing from the result: one opens only https, one declares its
    // schemes in capitals, and two have identifiers that isValidBundleIdentifier() turns down, for
    // a leading hyphen and an underscore.
    installApp(applications(), "Mailer", "com.example.mailer", {"https"});
    installApp(applications(), "Shouting", "com.example.shouting", {"HTTP", "HTTPS"});
    installApp(applications(), "Odd", "-odd.browser", {"http", "https"});
    installApp(applications(), "Underscored", "com.example_browser", {"http", "https"});
    installApp(applications(), "Google Chrome", "com.google.Chrome", {"http", "https"});
    // The same identifier in the home's own Applications folder. The list below holds a single
    // "Google Chrome", so entries are merged by identifier and not by path.
    installApp(home.path("Applications"), "Google Chrome", "com.google.Chrome", {"http", "https"});

    const auto browsers = BrowserCacheCleaner::installedBrowsers();
    EXPECT_EQ(namesOf(browsers), (std::vector<std::string>{"Google Chrome", "Safari", "Surfer 2", "Surfer 10"}));
    // front() on an empty vector is undefined, so the test has to stop here if nothing was listed.
    ASSERT_FALSE(browsers.empty());
    // Of two copies of one browser, the one met last stands.
    EXPECT_EQ(browsers.front().application, home.path("Applications/Google Chrome.app"));
    EXPECT_EQ(browsers.front().id, "com.google.Chrome");
}

TEST_F(Browsers, ChromeFoldersAreItsCachesOfTheSixNames) {
    const auto expected = makeChromeCaches();
    EXPECT_EQ(BrowserCacheCleaner::folders("com.google.Chrome", home.home()), expected);
    // An identifier that would climb out of its folder when joined to a path yields no folders at
    // all.
    EXPECT_TRUE(BrowserCacheCleaner::folders("com.google.Chrome/..", home.home()).empty());
}

// What the cleaner takes of a Chromium browser is what the junk scan names
// as that browser's caches, so no page lists one of them after a clean.
TEST_F(Browsers, ChromeFoldersAreEveryCacheTheJunkScanNamesInItsUserData) {
    const std::string data = "Library/Application Support/Google/Chrome/";
    home.writeFile(data + "Local State", "{}");
    for (const char* folder : {"Default/GPUCache", "Default/DawnGraphiteCache", "Default/DawnWebGPUCache",
                               "Default/DawnCache", "Default/Code Cache", "GrShaderCache", "GraphiteDawnCache",
                               "ShaderCache", "CachedData", "component_crx_cache", "Profile 1/GPUCache"})
        home.makeFolder(data + folder);
    home.makeFolder(data + "Default/Local Storage");  // the user's, never a cache
    const auto named = CacheDiscoveryPaths::chromiumUserDataCacheURLs(at(data), ScanAccess::full);
    // Pins the number of folders made above, Local Storage left out. Without it, the comparison
    // below could pass with both sides missing the same folder.
    ASSERT_EQ(named.size(), 11u);
    const std::set<fs::path> taken(named.begin(), named.end());
    auto folders = BrowserCacheCleaner::folders("com.google.Chrome", home.home());
    // Compared as sets, because only membership has to agree between the two, not the order.
    EXPECT_EQ(std::set<fs::path>(folders.begin(), folders.end()), taken);
}

TEST_F(Browsers, FirefoxFoldersAreTheCacheOfEveryProfile) {
    home.makeFolder("Library/Caches/Firefox/Profiles/abc.default/cache2");
    home.makeFolder("Library/Caches/Firefox/Profiles/.hidden/cache2");
    // A profile without a cache2 folder adds nothing to the list.
    home.makeFolder("Library/Caches/Firefox/Profiles/empty.profile");
    auto folders = BrowserCacheCleaner::folders("org.mozilla.firefox", home.home());
    // Sorting makes the result independent of the order in which the directory is read. '.' sorts
    // before 'a', so .hidden comes first.
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<fs::path>{at("Library/Caches/Firefox/Profiles/.hidden/cache2"),
                                              at("Library/Caches/Firefox/Profiles/abc.default/cache2")}));
}

TEST_F(Browsers, FoldersReachedThroughALinkAreNeverListed) {
    const auto elsewhere = home.base() / "elsewhere";
    fs::create_directories(elsewhere / "Chrome/GPUCache");
    std::ofstream(elsewhere / "Chrome/Local State") << "{}";
    fs::create_directories(elsewhere / "caches");
    home.makeSymlink("Library/Caches/com.google.Chrome", elsewhere / "caches");
    // Here the link is a parent: Google/Chrome/GPUCache is a real folder, but the way to it leads
    // through the linked Google folder. The link above is the cache folder itself, so both
    // positions are covered.
    home.makeSymlink("Library/Application Support/Google", elsewhere);
    EXPECT_TRUE(BrowserCacheCleaner::folders("com.google.Chrome", home.home()).empty());
}

TEST_F(Browsers, CleaningMovesEachAllowedFolderOnceAndRefusesWhatChangedSinceTheListing) {
    installApp(applications(), "Google Chrome", "com.google.Chrome");
    const auto chrome = makeChromeCaches();
    const auto browsers = BrowserCacheCleaner::installedBrowsers();
    ASSERT_EQ(browsers.size(), 1u);
    ASSERT_EQ(browsers.front().folders, chrome);

    // Since the listing: one folder became a link to a folder elsewhere, one
    // vanished, and a stale entry lists a folder a second time.
    const auto elsewhere = home.base() / "moved-away";
    fs::rename(chrome[2], elsewhere);
    fs::create_directory_symlink(elsewhere, chrome[2]);
    fs::remove_all(chrome[3]);
    auto again = browsers.front();
    // The first entry lists chrome[4] too, so by the time this copy is reached the folder has
    // already been dealt with.
    again.folders = {chrome[4]};

    fixtures::FakeSizing sizing;
    const auto report = BrowserCacheCleaner::clean({browsers.front(), again});

    const std::vector<fs::path> moved{chrome[0], chrome[1], chrome[4], chrome[5]};
    EXPECT_EQ(report.movedFolders, moved);
    // Both changed folders count as refused, the link as well as the vanished one, and they make
    // up the 2 in report.failed. The repeated folder is reported as skipped and counts neither as
    // moved nor as failed.
    EXPECT_EQ(report.refusedFolders, (std::vector<fs::path>{chrome[2], chrome[3]}));
    EXPECT_EQ(report.skippedFolders, (std::vector<fs::path>{chrome[4]}));
    EXPECT_TRUE(report.failedFolders.empty());
    EXPECT_EQ(report.moved, 4);
    EXPECT_EQ(report.failed, 2);
    // FakeSizing gives each path 4096 bytes, so four moved folders make 16384.
    EXPECT_EQ(report.bytes, 4 * 4096);
    for (const auto& folder : moved) {
        EXPECT_FALSE(fs::exists(folder)) << folder;
        EXPECT_TRUE(fs::is_directory(Trash::homeTrashFolder() / "files" / folder.filename())) << folder;
    }
    // is_symlink() looks at the link itself, where exists() would follow it. The link and the
    // folder it leads to must both still be there.
    EXPECT_TRUE(fs::is_symlink(chrome[2]));
    EXPECT_TRUE(fs::is_directory(elsewhere));
    // Only the moved folders were measured.
    EXPECT_EQ(sizing.runs().size(), 4u);
}

TEST_F(Browsers, TheTotalIsAbsentOnceOneMovedFolderCouldNotBeMeasured) {
    const auto chrome = makeChromeCaches();
    const BrowserCacheEntry entry{
        "com.google.Chrome", "Google Chrome", applications() / "Google Chrome.app", {chrome[0], chrome[4]}};
    fixtures::FakeSizing sizing([](const std::vector<std::string>& paths, bool) {
        FolderSizing::Sizes sizes;
        // A path left out of the returned map counts as not measured. Here chrome[0] gets 4096 and
        // chrome[4], the GPUCache, gets nothing; both are still moved, but a sum over only one of
        // them would be too low, so no total is given.
        for (const auto& path : paths)
            if (path.find("GPUCache") == std::string::npos) sizes.emplace(path, 4096);
        return sizes;
    });
    const auto report = BrowserCacheCleaner::clean({entry});
    EXPECT_EQ(report.moved, 2);
    EXPECT_EQ(report.bytes, std::nullopt);

    // Nothing moved: the total is zero, not absent.
    EXPECT_EQ(BrowserCacheCleaner::clean({entry}).bytes, 0);
}
