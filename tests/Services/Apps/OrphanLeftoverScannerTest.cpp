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

class OrphanScannerTest : public AppsTest {
protected:
    Date now = std::chrono::floor<std::chrono::seconds>(Clock::shared()->now());
    Date fortyDaysAgo = now - std::chrono::hours(24 * 40);

    // A leftover folder holding one file, both dated `date`.
    void leftover(const std::string& relative, Date date) const {
        home.writeFile(relative + "/data");
        home.setModificationTime(relative + "/data", date);
        home.setModificationTime(relative, date);
    }

    Policy::InstalledAppIndex completeIndex() const {
        Policy::InstalledAppIndex index;
        for (const char* identifier : {"com.vendor.a", "com.vendor.b", "com.vendor.c", "com.vendor.d", "com.example"})
            index.diskBundleIDs.insert(identifier);
        return index;
    }

    std::vector<UninstallItem> scan(const Policy::InstalledAppIndex& index, std::optional<int> staleSetting = {}) {
        auto defaults = std::make_shared<InMemoryUserDefaults>();
        if (staleSetting) defaults->set("devTools.stalenessThreshold", *staleSetting);
        const OrphanLeftoverScanner scanner(
            places(), defaults, catalog, [index] { return index; }, [](const auto&) { return LeftoverOwnerLedger{}; },
            [this](const std::filesystem::path& path) { return excluded.contains(standardizedPath(path)); });
        auto stream = scanner.orphanStream();
        std::vector<UninstallItem> items;
        while (auto item = stream.next()) items.push_back(std::move(*item));
        return items;
    }

    AppDotFolderCatalog catalog{{{"com.gone.tool", "Gone Tool", {"~/.gonetool"}}}};
    std::set<std::string> excluded;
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
    home.setModificationTime("Library/Containers/com.gone.busy/Data", fortyDaysAgo);
    home.setModificationTime("Library/Containers/com.gone.busy", fortyDaysAgo);
    leftover("Library/HTTPStorages/com.gone.excluded", fortyDaysAgo);
    excluded.insert(standardizedPath(home.path("Library/HTTPStorages/com.gone.excluded")));

    EXPECT_EQ(fileNames(scan(completeIndex())), std::vector<std::string>{"com.gone.editor"});
    EXPECT_EQ(fileNames(scan(completeIndex(), 90)), std::vector<std::string>{});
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
    home.writeFile("Library/Preferences/com.gone.backups.plist");
    auto index = completeIndex();
    index.diskBundleIDs.insert({"com.foostudio.editor", "com.foo.app"});
    index.diskAppNames.insert("backup pro");
    EXPECT_EQ(fileNames(scan(index)), std::vector<std::string>{"com.gone.editor"});

    // Without the apps that use them, the identifiers and the folder named
    // after a gone app's identifier are orphans; the dotted names never.
    auto unused = fileNames(scan(completeIndex()));
    std::sort(unused.begin(), unused.end());
    EXPECT_EQ(unused, (std::vector<std::string>{"Backups", "com.foo.sync", "com.foostudio",
                                                "com.foostudio.binarycookies", "com.gone.editor"}));
}

TEST_F(OrphanScannerTest, AnIndexThatMayHaveMissedAppsOffersNothing) {
    leftover("Library/Application Support/com.gone.editor", fortyDaysAgo);
    auto four = completeIndex();
    four.diskBundleIDs.erase("com.vendor.a");
    EXPECT_TRUE(scan(four).empty());
    auto unreadable = completeIndex();
    unreadable.onDiskAppCount = 100;
    unreadable.rootsReadable = false;
    EXPECT_TRUE(scan(unreadable).empty());
}

TEST_F(OrphanScannerTest, TheSandboxHomeOfARemovedFlatpakIsAnOrphanEvenBesideAnIncompleteIndex) {
    leftover(".var/app/org.gone.Viewer", fortyDaysAgo);
    leftover(".var/app/org.kept.Editor", fortyDaysAgo);
    home.makeFolder(".local/share/flatpak/app/org.kept.Editor");
    leftover(".var/app/org.system.Player", fortyDaysAgo);
    home.makeFolder((home.roots().flatpakSystem / "app/org.system.Player").string());
    leftover(".var/app/org.gone.Recent", now);
    leftover(".var/app/not-an-id", fortyDaysAgo);

    for (const auto& index : {completeIndex(), Policy::InstalledAppIndex{}}) {
        const auto items = scan(index);
        ASSERT_EQ(fileNames(items), std::vector<std::string>{"org.gone.Viewer"});
        EXPECT_EQ(items[0].category, C::containers);
        EXPECT_EQ(items[0].ownerBundleIDs, std::vector<std::string>{"org.gone.Viewer"});
        EXPECT_FALSE(items[0].isSelected);
        EXPECT_EQ(items[0].lastModified, fortyDaysAgo);
    }
}

}  // namespace
}  // namespace vantorel::testing
