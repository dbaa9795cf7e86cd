/*
 * Checks which data of removed apps is offered for cleaning and, above all, which is not. Each
 * test dates folders in a temporary home, describes the installed apps in an index and calls
 * scan(), which builds a scanner from the fixture's places, catalog, exclusions and the given
 * ledger and drains its stream into a list. Three sources name an orphan: a bundle identifier, the
 * dot folder catalog and the owner ledger. Sandbox homes of Flatpaks and folders from the ledger
 * are judged without a complete index, the identifiers are not.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "AppsFixture.h"
#include "Platform/UserDefaults.h"
#include "Services/Apps/OrphanLeftoverScanner.h"
#include "support/FakeSizing.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::testing {
namespace {

namespace Policy = OrphanLeftoverScanPolicy;
using C = UninstallCategory;

// Holds what scan() reads besides its arguments: the catalog and the exclusions. A test fills
// excluded before it calls scan().
class OrphanScannerTest : public AppsTest {
protected:
    // Cut to whole seconds, because the dates set on files are later compared for equality with
    // the lastModified of the items.
    Date now = std::chrono::floor<std::chrono::seconds>(Clock::shared()->now());
    // Old enough for the default staleness period, but not for the 90 days one test sets.
    Date fortyDaysAgo = now - std::chrono::hours(24 * 40);

    // A leftover folder holding one file, both dated `date`.
    void leftover(const std::string& relative, Date date) const {
        home.writeFile(relative + "/data");
        home.setModificationTime(relative + "/data", date);
        // The folder is dated last, since creating a file in it moves its modification time to the
        // present.
        home.setModificationTime(relative, date);
    }

    // Five identifiers are enough for the index to be believed; a test below takes one away and
    // gets no offers. "com.example" also covers data such as com.example.owned.
    Policy::InstalledAppIndex completeIndex() const {
        Policy::InstalledAppIndex index;
        for (const char* identifier : {"com.vendor.a", "com.vendor.b", "com.vendor.c", "com.vendor.d", "com.example"})
            index.diskBundleIDs.insert(identifier);
        return index;
    }

    // Without staleSetting the default stays unset and the scanner falls back to its own period.
    // The index and the ledger are copied into the callbacks, so one test can scan several times
    // with different ones.
    std::vector<UninstallItem> scan(const Policy::InstalledAppIndex& index, std::optional<int> staleSetting = {},
                                    const LeftoverOwnerLedger& ledger = {}) {
        auto defaults = std::make_shared<InMemoryUserDefaults>();
        if (staleSetting) defaults->set("devTools.stalenessThreshold", *staleSetting);
        const OrphanLeftoverScanner scanner(
            places(), defaults, catalog, [index] { return index; }, [ledger](const auto&) { return ledger; },
            [this](const std::filesystem::path& path) { return excluded.contains(standardizedPath(path)); });
        auto stream = scanner.orphanStream();
        std::vector<UninstallItem> items;
        while (auto item = stream.next()) items.push_back(std::move(*item));
        return items;
    }

    AppDotFolderCatalog catalog{{{"com.gone.tool", "Gone Tool", {"~/.gonetool"}}}};
    std::set<std::string> excluded;
    // Reports 8192 bytes for each path except those containing "unmeasured", which are left out of
    // the answer like a folder that could not be measured.
    fixtures::FakeSizing sizing{[](const std::vector<std::string>& paths, bool) {
        FolderSizing::Sizes sizes;
        for (const auto& path : paths)
            if (path.find("unmeasured") == std::string::npos) sizes.emplace(path, 8192);
        return sizes;
    }};
};

TEST_F(OrphanScannerTest, OldLeftoversOfGoneAppsAreOfferedUntickedAndExplained) {
    leftover("Library/Application Support/com.gone.editor", fortyDaysAgo);
    leftover("Library/Saved Application State/com.gone.unmeasured.savedState", fortyDaysAgo);
    leftover("Library/Application Support/com.example.owned", fortyDaysAgo);
    leftover(".gonetool", fortyDaysAgo);
    const auto items = scan(completeIndex());
    // com.example.owned is just as old but missing here, because the index holds com.example. The
    // ASSERT guards the indexing into items below.
    ASSERT_EQ(fileNames(items),
              (std::vector<std::string>{"com.gone.editor", "com.gone.unmeasured.savedState", ".gonetool"}));

    const auto& editor = items[0];
    EXPECT_EQ(editor.path, home.path("Library/Application Support/com.gone.editor"));
    EXPECT_EQ(editor.sizeBytes, 8192);
    EXPECT_EQ(editor.category, C::applicationSupport);
    EXPECT_EQ(editor.safetyInfo, Policy::safetyInfo("com.gone.editor", C::applicationSupport));
    EXPECT_EQ(editor.matchReason, MatchReason::bundleID);
    EXPECT_FALSE(editor.isSelected);
    EXPECT_FALSE(editor.keptForApp);
    EXPECT_EQ(editor.lastModified, fortyDaysAgo);
    EXPECT_EQ(editor.ownerBundleIDs, std::vector<std::string>{"com.gone.editor"});
    // A size that was not measured is zero.
    EXPECT_EQ(items[1].sizeBytes, 0);
    EXPECT_EQ(items[2].category, C::homeFolderData);
    EXPECT_EQ(items[2].safetyInfo.headline, "Gone Tool");
    EXPECT_EQ(items[2].matchReason, MatchReason::dotFolderCatalog);
    EXPECT_EQ(items[2].ownerBundleIDs, std::vector<std::string>{"com.gone.tool"});
}

TEST_F(OrphanScannerTest, OnlyWhatNobodyTouchedForTheStalenessPeriodAndTheUserKeepsInIsOffered) {
    leftover("Library/Application Support/com.gone.editor", fortyDaysAgo);
    leftover("Library/Containers/com.gone.busy", fortyDaysAgo);
    home.writeFile("Library/Containers/com.gone.busy/Data/log");
    home.setModificationTime("Library/Containers/com.gone.busy/Data/log", now - std::chrono::hours(24));
    // The file's date is one day old, while both folders around it are set back to forty days.
    // Only a look inside the container shows that it is still in use.
    home.setModificationTime("Library/Containers/com.gone.busy/Data", fortyDaysAgo);
    home.setModificationTime("Library/Containers/com.gone.busy", fortyDaysAgo);
    leftover("Library/HTTPStorages/com.gone.excluded", fortyDaysAgo);
    excluded.insert(standardizedPath(home.path("Library/HTTPStorages/com.gone.excluded")));

    EXPECT_EQ(fileNames(scan(completeIndex())), std::vector<std::string>{"com.gone.editor"});
    // Forty days are less than ninety, so nothing is stale.
    EXPECT_EQ(fileNames(scan(completeIndex(), 90)), std::vector<std::string>{});
    // Zero does not mean that everything is stale: the container touched yesterday is still held
    // back, as with the default.
    EXPECT_EQ(fileNames(scan(completeIndex(), 0)), std::vector<std::string>{"com.gone.editor"});
}

// An installed app's vendor folder, its siblings' data, a folder its name
// claims and dotted names that are no identifiers are never orphans.
TEST_F(OrphanScannerTest, DataOfAnInstalledAppIsNeverAnOrphan) {
    for (const char* name :
         {"com.foostudio", "com.foo.sync", "Backups", "backup.2023", "Notes.archive", "com.gone.editor"})
        leftover(std::string("Library/Application Support/") + name, fortyDaysAgo);
    leftover("Library/HTTPStorages/com.foostudio.binarycookies", fortyDaysAgo);
    leftover("Library/Saved Application State/backup.2023.savedState", fortyDaysAgo);
    // Ties the folder "Backups" to the identifier of a gone app, which makes it an orphan in the
    // second scan. The file itself was written just now and is not stale.
    home.writeFile("Library/Preferences/com.gone.backups.plist");
    auto index = completeIndex();
    // com.foostudio.editor protects the vendor folder com.foostudio, and com.foo.app its sibling
    // com.foo.sync. The app name "backup pro" below protects "Backups".
    index.diskBundleIDs.insert({"com.foostudio.editor", "com.foo.app"});
    index.diskAppNames.insert("backup pro");
    EXPECT_EQ(fileNames(scan(index)), std::vector<std::string>{"com.gone.editor"});

    // Without the apps that use them, the identifiers and the folder named
    // after a gone app's identifier are orphans; the dotted names never.
    auto unused = fileNames(scan(completeIndex()));
    // Sorting puts the capital "B" before the small letters, as in the expected list.
    std::sort(unused.begin(), unused.end());
    EXPECT_EQ(unused, (std::vector<std::string>{"Backups", "com.foo.sync", "com.foostudio",
                                                "com.foostudio.binarycookies", "com.gone.editor"}));
}

TEST_F(OrphanScannerTest, AnIndexThatMayHaveMissedAppsOffersNothing) {
    leftover("Library/Application Support/com.gone.editor", fortyDaysAgo);
    auto four = completeIndex();
    // Four identifiers are one too few, so the index counts as incomplete.
    four.diskBundleIDs.erase("com.vendor.a");
    EXPECT_TRUE(scan(four).empty());
    auto unreadable = completeIndex();
    // A high app count does not make up for folders that could not be read.
    unreadable.onDiskAppCount = 100;
    unreadable.rootsReadable = false;
    EXPECT_TRUE(scan(unreadable).empty());
}

TEST_F(OrphanScannerTest, TheSandboxHomeOfARemovedFlatpakIsAnOrphanEvenBesideAnIncompleteIndex) {
    leftover(".var/app/org.gone.Viewer", fortyDaysAgo);
    leftover(".var/app/org.kept.Editor", fortyDaysAgo);
    // The installation in the home keeps this sandbox home from being an orphan; the system
    // installation below does the same for the player.
    home.makeFolder(".local/share/flatpak/app/org.kept.Editor");
    leftover(".var/app/org.system.Player", fortyDaysAgo);
    home.makeFolder((home.roots().flatpakSystem / "app/org.system.Player").string());
    leftover(".var/app/org.gone.Recent", now);
    // Has no dots and so is no Flatpak id, and is left alone despite its age.
    leftover(".var/app/not-an-id", fortyDaysAgo);

    // The result is the same with an empty index, since Flatpaks are checked against their
    // installation folders.
    for (const auto& index : {completeIndex(), Policy::InstalledAppIndex{}}) {
        const auto items = scan(index);
        ASSERT_EQ(fileNames(items), std::vector<std::string>{"org.gone.Viewer"});
        EXPECT_EQ(items[0].category, C::containers);
        EXPECT_EQ(items[0].ownerBundleIDs, std::vector<std::string>{"org.gone.Viewer"});
        EXPECT_FALSE(items[0].isSelected);
        EXPECT_EQ(items[0].lastModified, fortyDaysAgo);
    }
}

// A removed AppImage's data in the config, cache and data homes is an orphan
// once it is stale, named by the folders the ledger saw the app use. An
// AppImage of the same name still there (a newer version), a folder an
// installed app's leftovers would match (shown in the menu or not), a
// folder named like a program on PATH, data touched lately and a ledger
// folder outside the base folders are not.
TEST_F(OrphanScannerTest, TheDataOfARemovedAppImageIsAnOrphanByTheFoldersTheLedgerSawItUse) {
    const auto& roots = home.roots();
    // Turns folders into the "~/" form the ledger stores. They must lie below the home, as
    // relativePath returns nothing for others and the result is dereferenced.
    const auto texts = [&](const std::vector<fs::path>& folders) {
        std::vector<std::string> found;
        for (const auto& folder : folders) found.push_back(*LeftoverOwnerLedger::relativePath(folder, home.home()));
        return found;
    };
    // Creates the folder with old dates and returns it, so that it can be made right inside a
    // ledger recording.
    const auto stale = [&](const fs::path& folder) {
        leftover(folder.lexically_relative(home.home()).string(), fortyDaysAgo);
        return folder;
    };
    LeftoverOwnerLedger ledger;
    // Of the four folders three are offered; Documents/Foo lies outside the config, cache and data
    // homes. "foo-studio" is not the app's name, so it can be found through the ledger alone.
    ledger.record("Foo-1.2-x86_64.AppImage", "Foo",
                  texts({stale(roots.configHome / "Foo"), stale(roots.cacheHome / "Foo"),
                         stale(roots.dataHome / "foo-studio"), stale(home.home() / "Documents/Foo")}),
                  fortyDaysAgo);
    // A newer Bar replaced the one the ledger saw.
    home.writeFile("Applications/Bar-2.0-x86_64.AppImage", "ELF");
    // The names differ in the version alone, and "Bar" is still there as 2.0, so its settings are
    // in use.
    ledger.record("Bar-1.0-x86_64.AppImage", "Bar", texts({stale(roots.configHome / "Bar")}), fortyDaysAgo);
    // An installed tool's own leftovers would take "tool".
    home.writeFile("apps/tool", "#!/bin/sh\n");
    fs::permissions(home.path("apps/tool"), fs::perms::owner_all);
    home.writeFile((roots.dataHome / "applications/tool.desktop").lexically_relative(home.home()).string(),
                   "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + home.path("apps/tool").string() + "\n");
    // The ledger gives the folder to Old, which is gone, but an installed app called Tool would
    // claim the same name, and that protects it.
    ledger.record("Old.AppImage", "Old", texts({stale(roots.configHome / "tool")}), fortyDaysAgo);
    // A helper the menu does not show is installed all the same.
    home.writeFile(
        (roots.dataHome / "applications/org.example.Helper.desktop").lexically_relative(home.home()).string(),
        "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\nExec=" + home.path("apps/tool").string() +
            " --helper\n");
    ledger.record("org.example.Helper", "Helper", texts({stale(roots.configHome / "Helper")}), fortyDaysAgo);
    // A command-line program keeps its settings under its name.
    ledger.record("Shell.AppImage", "Shell", texts({stale(roots.configHome / "sh")}), fortyDaysAgo);
    // Dated now, so it is not stale although its app is gone.
    leftover((roots.configHome / "Recent").lexically_relative(home.home()).string(), now);
    ledger.record("Recent.AppImage", "Recent", texts({roots.configHome / "Recent"}), now);

    // As with Flatpaks, an empty index makes no difference to folders known from the ledger.
    for (const auto& index : {completeIndex(), Policy::InstalledAppIndex{}}) {
        const auto items = scan(index, {}, ledger);
        std::vector<std::pair<fs::path, C>> offered;
        for (const auto& item : items) {
            offered.emplace_back(item.path, item.category);
            EXPECT_EQ(item.matchReason, MatchReason::ownerLedger);
            EXPECT_EQ(item.ownerBundleIDs, std::vector<std::string>{"Foo-1.2-x86_64.AppImage"});
            EXPECT_EQ(item.safetyInfo.headline, "Foo");
            EXPECT_FALSE(item.isSelected);
            EXPECT_EQ(item.lastModified, fortyDaysAgo);
        }
        // The category follows the base folder: settings count as preferences, data as application
        // support and the cache as caches.
        std::vector<std::pair<fs::path, C>> expected{{roots.configHome / "Foo", C::preferences},
                                                     {roots.dataHome / "foo-studio", C::applicationSupport},
                                                     {roots.cacheHome / "Foo", C::caches}};
        std::sort(offered.begin(), offered.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(offered, expected);
    }
}

}  // namespace
}  // namespace vantorel::testing
