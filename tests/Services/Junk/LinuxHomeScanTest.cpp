/*
 * Scans a full Linux-style home and checks which folders are announced, under which key and at
 * which safety level. The fixture fills the cache and config homes with both wanted and unwanted
 * folders, and `findings()` runs a fresh scan and reduces it to a map from location to key and
 * level. Tests change the home, its roots or the exclusions first and then scan. The last test
 * adds a user's override and works with a home of its own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "Models/SafetyInfo.h"
#include "Services/Junk/CacheScanner.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "ScanEvents.h"
#include "Services/Verdicts/StoreFiles.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace std::chrono_literals;

namespace {

// A Linux home as Chromium, pip, a file manager, Electron apps and an IDE
// leave it, beside folders the scan must pass over.
class LinuxHomeScan : public ::testing::Test {
protected:
    LinuxHomeScan() {
        home.makeLinuxStyleHome();
        home.writeFile(".cache/chromium/Default/Cache/Cache_Data/index", "i");
        home.writeFile(".cache/chromium/Default/Code Cache/js/index", "i");
        home.writeFile(".cache/pip/wheels/ab/cd/demo-1.0-py3-none-any.whl", "w");
        home.writeFile(".cache/thumbnails/normal/0123456789abcdef0123456789abcdef.png", "p");
        // Caches and local history lie side by side in the IDE's folder, and the expected findings
        // contain nothing from either.
        home.writeFile(".cache/JetBrains/IdeaIC2024.3/caches/index", "i");
        home.writeFile(".cache/JetBrains/IdeaIC2024.3/LocalHistory/changes", "c");
        home.writeFile(".cache/mysterytool/blob", "b");
        home.writeFile(".cache/spotify/Storage/track", "t");
        home.writeFile(".cache/keepassxc/state", "s");
        home.writeFile(".cache/Homebrew/downloads/x.tar.gz", "h");
        home.writeFile(".cache/chatter-updater/pending/update.AppImage", "u");
        home.writeFile("elsewhere/pnpm/store", "s");
        // The name stands in the cache home but the contents lie elsewhere, and no finding is
        // expected for the link.
        home.makeSymlink(".cache/pnpm", home.path("elsewhere/pnpm"));
        // Both apps get identical files, so any difference in their findings comes from the name
        // alone: Chatter's caches are safe, while Bitwarden's are medium under a key of its own.
        for (const char* app : {"Chatter", "Bitwarden"}) {
            const std::string root = std::string(".config/") + app;
            home.writeFile(root + "/Local State", "{}");
            home.writeFile(root + "/Preferences", "{}");
            home.writeFile(root + "/settings.json", "{}");
            home.writeFile(root + "/Local Storage/leveldb/000003.log", "l");
            home.writeFile(root + "/Cache/Cache_Data/index", "i");
            home.writeFile(root + "/Code Cache/js/index", "i");
            home.writeFile(root + "/GPUCache/data_0", "g");
        }
        // A "Cache" folder without an app's markers is the user's.
        home.writeFile(".config/notes/Cache/todo.txt", "mine");
        home.writeFile(".config/chromium/Local State", "{}");
        home.writeFile(".config/chromium/component_crx_cache/x", "c");
        home.writeFile(".config/chromium/Default/Cookies", "");
        home.writeFile(".config/chromium/Default/GPUCache/data_0", "g");
        home.writeFile(".config/chromium/Crash Reports/completed/report.dmp", "d");
        // Has an app's Local State beside its caches, just as Chatter does, yet no finding is
        // expected for it.
        home.writeFile(".config/Code/Local State", "{}");
        home.writeFile(".config/Code/Cache/Cache_Data/index", "i");
        home.writeFile(".config/Code/CachedData/x", "c");
    }

    std::string path(std::string_view relative) const { return home.path(relative).string(); }

    // The announced locations with their definition key (or headline when
    // there is none) and level.
    std::map<std::string, std::pair<std::string, SafetyLevel>> findings(ScanAccess access = ScanAccess::full) {
        std::map<std::string, std::pair<std::string, SafetyLevel>> found;
        for (const auto& item : fixtures::foundItems(fixtures::scan(access, clock)))
            for (const auto& location : item.standardizedPaths())
                found[location] = {item.definitionKey().value_or(item.safetyInfo.headline), item.safetyInfo.level};
        return found;
    }

    fixtures::TempHome home;
    std::shared_ptr<fixtures::ManualClock> clock = std::make_shared<fixtures::ManualClock>();
};

TEST_F(LinuxHomeScan, FindsOnlyWhatTheTableNamesWithTheDefinitionsTitlesAndLevels) {
    using enum SafetyLevel;
    // The whole map is compared, so an extra finding fails the test just as a missing one does.
    // Chromium's cache home is one row for the whole folder, while in the config home only the
    // named folders appear, and Default/GPUCache is not among them.
    const std::map<std::string, std::pair<std::string, SafetyLevel>> expected{
        {path(".cache/chromium"), {"chromium", safe}},
        {path(".cache/pip"), {"pip", safe}},
        {path(".cache/thumbnails"), {"thumbnail-cache", safe}},
        {path(".cache/chatter-updater"), {"electron-updater-downloads", safe}},
        {path(".config/chromium/component_crx_cache"), {"chromium", safe}},
        {path(".config/chromium/Crash Reports/completed"), {"chromium", safe}},
        {path(".config/Chatter/Cache"), {"application-support:Chatter", safe}},
        {path(".config/Chatter/Code Cache"), {"application-support:Chatter", safe}},
        {path(".config/Chatter/GPUCache"), {"application-support:Chatter", safe}},
        {path(".config/Bitwarden/Cache"), {"bitwarden", medium}},
        {path(".config/Bitwarden/Code Cache"), {"bitwarden", medium}},
        {path(".config/Bitwarden/GPUCache"), {"bitwarden", medium}},
    };
    EXPECT_EQ(findings(), expected);
}

TEST_F(LinuxHomeScan, AnExcludedConfigHomeCacheIsNotAnnouncedAndItsNeighboursAre) {
    // Has to be stored before the scan starts. It names one exact folder, so the app's other
    // caches must still be found.
    ASSERT_TRUE(ExcludedPathsStore::write(home.path(".config/Chatter/GPUCache"), "GPUCache", clock->now()));
    const auto found = findings();
    EXPECT_FALSE(found.contains(path(".config/Chatter/GPUCache")));
    EXPECT_TRUE(found.contains(path(".config/Chatter/Cache")));
    EXPECT_TRUE(found.contains(path(".config/Chatter/Code Cache")));
}

TEST_F(LinuxHomeScan, ACacheHomeAtTheHomeFolderOrOutsideItIsNotRead) {
    auto roots = home.roots();
    // With the cache home set to the home folder itself, the user's own "pip" folder would sit
    // exactly where pip's cache is looked for.
    roots.cacheHome = home.home();
    home.writeFile("pip/wheels/x", "w");
    home.setRoots(roots);
    EXPECT_FALSE(findings().contains(path("pip")));
    // The second case moves the cache home out of the home folder and puts a pip folder there that
    // would otherwise match.
    roots.cacheHome = home.base() / "var/cache";
    home.writeFile((roots.cacheHome / "pip/x").string(), "w");
    // The new roots count only once they are set, so this comes before the scan in the loop below.
    home.setRoots(roots);
    for (const auto& [location, row] : findings())
        EXPECT_FALSE(location.starts_with(roots.cacheHome.string())) << location;
}

TEST_F(LinuxHomeScan, UnfinishedDownloadsOfARenamedDownloadFolderAreFoundOnce) {
    home.writeFile(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
    // The home was set up before this settings file existed, so the user folders must be read
    // again for the new name to count.
    home.rereadUserFolders();
    home.writeFile("Téléchargements/a.crdownload", "partial");
    // Eight days old, so its age cannot be what keeps it out.
    home.setModificationTime("Téléchargements/a.crdownload", clock->now() - 8 * 24h);
    home.writeFile("Downloads/b.part", "partial");
    home.setModificationTime("Downloads/b.part", clock->now() - 8 * 24h);
    const auto found = findings();
    EXPECT_TRUE(found.contains(path("Téléchargements/a.crdownload")));
    // The usual Downloads folder is searched as well, even though the settings now name another
    // one.
    EXPECT_TRUE(found.contains(path("Downloads/b.part")));
    const auto events = fixtures::scan(ScanAccess::full, clock);
    // Counted in the events because the map from `findings()` would hide a second announcement of
    // the same file.
    EXPECT_EQ(fixtures::itemsAt(events, path("Téléchargements/a.crdownload")).size(), 1u);
}

// The two apps have the same layout, so the app's name decides. No desktop entry or other sign of
// an installation is written for either.
TEST_F(LinuxHomeScan, AFlatpakAppsCacheHomeIsFoundUnlessItKeepsSecrets) {
    home.writeFile(".var/app/org.example.Notes/cache/fontconfig/x", "f");
    home.writeFile(".var/app/com.bitwarden.desktop/cache/x", "s");
    const auto found = findings();
    EXPECT_TRUE(found.contains(path(".var/app/org.example.Notes/cache")));
    EXPECT_FALSE(found.contains(path(".var/app/com.bitwarden.desktop/cache")));
}

// Takes its way of writing support files and relaunching from the store tests, which the fixture
// above does not have.
class LinuxHomeOverride : public fixtures::StoreFilesTest {};

TEST_F(LinuxHomeOverride, ACheckFirstOverrideOnTheCacheHomesPipIsTheRowsVerdict) {
    fixtures::TempHome home;
    home.makeLinuxStyleHome();
    home.writeFile(".cache/pip/wheels/ab/demo.whl", "w");
    // The override is tied to the folder's full path, so it must name the same home that is
    // scanned below.
    writeSupportFile(UserOverridesStore::fileName,
                     "{" + fixtures::overrideJSON(home.path(".cache/pip").string(), "medium") + "}");
    // Comes after the file is written and before the scan, so that the scan works with the
    // override.
    relaunch();
    const auto items = fixtures::itemsAt(fixtures::scan(ScanAccess::full), home.path(".cache/pip").string());
    ASSERT_EQ(items.size(), 1u);
    // The same folder is safe in the table test above, so medium can come only from the override.
    EXPECT_EQ(items.front().safetyInfo.level, SafetyLevel::medium);
    EXPECT_EQ(items.front().safetyInfo.explanation, "You marked this as Check First.");
}

}  // namespace
