/*
 * Checks how browsers are found on Linux from desktop entries, which cache folders each one gets,
 * and what cleaning moves. The fixture writes the Chromium and Firefox files, and each test adds
 * the desktop entries it needs before asking for the installed browsers. The browsers found are
 * then compared folder by folder or passed on to `clean`. The last test reads single desktop entry
 * files directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/AppBundles.h"
#include "Platform/Trash.h"
#include "Services/Junk/BrowserCacheCleaner.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

// Browsers installed as desktop entries, with the caches Chromium and
// Firefox ESR write on Linux.
class LinuxBrowsers : public ::testing::Test {
protected:
    LinuxBrowsers() {
        home.makeLinuxStyleHome();
        home.writeFile(".config/chromium/Local State", "{}");
        home.writeFile(".config/chromium/Default/Cookies", "c");
        home.writeFile(".config/chromium/Default/History", "h");
        home.writeFile(".config/chromium/Default/GPUCache/data_0", "g");
        home.writeFile(".config/chromium/GrShaderCache/data_0", "g");
        home.writeFile(".config/chromium/component_crx_cache/x", "c");  // a cache App Caches lists too
        home.writeFile(".cache/chromium/Default/Cache/Cache_Data/index", "i");
        home.writeFile(".cache/chromium/Default/Code Cache/js/index", "i");
        home.writeFile(".cache/mozilla/firefox/abc.default-esr/cache2/entries/E1", "e");
        home.writeFile(".mozilla/firefox/abc.default-esr/places.sqlite", "p");
    }

    // The entry's id is its file name without ".desktop", so writing the same id into two data
    // folders sets up one entry hiding the other.
    void installEntry(const std::filesystem::path& folder, const std::string& id, const std::string& body) const {
        home.writeFile((folder / "applications" / (id + ".desktop")).string(), body);
    }
    std::filesystem::path systemData() const { return home.roots().dataDirs.back(); }

    // The pointer leads into `all`, so that vector must outlive it; the tests keep the list in a
    // local for this reason. Null means that no browser has the id.
    const BrowserCacheEntry* browser(const std::vector<BrowserCacheEntry>& all, const std::string& id) const {
        const auto found = std::find_if(all.begin(), all.end(), [&](const auto& entry) { return entry.id == id; });
        return found == all.end() ? nullptr : &*found;
    }

    fixtures::TempHome home;
};

TEST_F(LinuxBrowsers, DesktopEntriesNameTheBrowsersAndTheTableTheirCaches) {
    // The second group has a Name of its own, which must not replace "Chromium Web Browser".
    installEntry(systemData(), "chromium",
                 "[Desktop Entry]\nType=Application\nName=Chromium Web Browser\nExec=chromium %U\n"
                 "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"
                 "[Desktop Action new-window]\nName=New Window\n");
    // Declares no link types at all and is still expected in the list, so the web handlers are not
    // the only way for a browser to be recognized.
    installEntry(systemData(), "firefox-esr", "[Desktop Entry]\nType=Application\nName=Firefox ESR\n");
    // Declares http alone, while surfer below declares both http and https.
    installEntry(systemData(), "viewer",
                 "[Desktop Entry]\nType=Application\nName=Viewer\nMimeType=x-scheme-handler/http;\n");
    installEntry(
        systemData(), "surfer",
        "[Desktop Entry]\nType=Application\nName=Surfer\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    // The data home's copy of an id hides the system's.
    installEntry(home.roots().dataHome, "surfer", "[Desktop Entry]\nType=Application\nName=Surfer\nHidden=true\n");

    const auto all = BrowserCacheCleaner::installedBrowsers();
    const auto* chromium = browser(all, "chromium");
    ASSERT_NE(chromium, nullptr);
    EXPECT_EQ(chromium->name, "Chromium Web Browser");
    // The folders come from both the cache home and the config home. Cookies and History sit right
    // beside GPUCache and must not appear.
    std::vector<std::filesystem::path> expected{
        home.path(".cache/chromium/Default/Cache"), home.path(".cache/chromium/Default/Code Cache"),
        home.path(".config/chromium/Default/GPUCache"), home.path(".config/chromium/GrShaderCache"),
        home.path(".config/chromium/component_crx_cache")};
    auto folders = chromium->folders;
    // Both lists are sorted because the order of the folders is not part of what is checked.
    std::sort(folders.begin(), folders.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folders, expected);

    const auto* firefox = browser(all, "firefox-esr");
    ASSERT_NE(firefox, nullptr);
    // Only the cache2 folder is listed, not the profile folder around it, nor the profile in
    // .mozilla that holds places.sqlite.
    EXPECT_EQ(firefox->folders,
              std::vector<std::filesystem::path>{home.path(".cache/mozilla/firefox/abc.default-esr/cache2")});
    EXPECT_EQ(browser(all, "viewer"), nullptr);
    EXPECT_EQ(browser(all, "surfer"), nullptr);
}

TEST_F(LinuxBrowsers, ALinkedCacheIsNeitherListedNorMovedAndTheProfileStays) {
    installEntry(systemData(), "chromium", "[Desktop Entry]\nType=Application\nName=Chromium\n");
    home.writeFile("elsewhere/index", "i");
    // The link sits where a second profile's caches would be, but leads to a folder outside the
    // browser's own.
    home.makeSymlink(".cache/chromium/Profile 1", home.path("elsewhere"));
    const auto all = BrowserCacheCleaner::installedBrowsers();
    const auto* chromium = browser(all, "chromium");
    ASSERT_NE(chromium, nullptr);
    for (const auto& folder : chromium->folders)
        EXPECT_EQ(folder.native().find("Profile 1"), std::string::npos) << folder;

    const auto report = BrowserCacheCleaner::clean({*chromium});
    // The count must match the list exactly, so a folder that could not be moved fails the test.
    EXPECT_EQ(report.moved, static_cast<int>(chromium->folders.size()));
    EXPECT_FALSE(std::filesystem::exists(home.path(".cache/chromium/Default/Cache")));
    // GPUCache is moved out of this same Default folder, so cleaning has to work on single caches
    // and leave the profile around them.
    EXPECT_TRUE(std::filesystem::exists(home.path(".config/chromium/Default/Cookies")));
    EXPECT_TRUE(std::filesystem::exists(home.path(".config/chromium/Default/History")));
    EXPECT_TRUE(std::filesystem::exists(home.path("elsewhere/index")));
}

TEST(DesktopEntryFile, OnlyTheMainGroupsKeysAndTheSessionsLanguageCount) {
    fixtures::TempHome home;
    // The action group comes first on purpose: a reader that took the first Name it met would
    // answer "Wrong".
    const auto file = home.writeFile("x.desktop",
                                     "[Desktop Action a]\nName=Wrong\nType=Application\n"
                                     "[Desktop Entry]\nType=Application\nName=Files\nName[fr]=Fichiers\n");
    const char* previous = std::getenv("LC_ALL");
    // Copied at once, because the pointer from `getenv` may no longer be valid after `setenv`
    // changes the variable.
    const std::string saved = previous ? previous : "";
    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
    // The session language fr_FR has to find the shorter `Name[fr]` and prefer it to the plain
    // Name.
    const auto entry = DesktopEntries::read(file, "x");
    // Restored before the assertions, since a failing `ASSERT_TRUE` returns early and would leave
    // later tests running in French. A variable that was not set before is removed again.
    previous ? ::setenv("LC_ALL", saved.c_str(), 1) : ::unsetenv("LC_ALL");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "Fichiers");
    // A link entry is well formed but is not an application, so reading it gives nothing.
    EXPECT_FALSE(DesktopEntries::read(home.writeFile("y.desktop", "[Desktop Entry]\nType=Link\nName=Y\n"), "y"));
}

}  // namespace
