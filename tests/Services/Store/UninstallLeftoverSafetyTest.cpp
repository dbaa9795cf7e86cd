#include "Services/Apps/OrphanLeftoverScanner.h"
#include "Services/Deletion/FileDeleter.h"
#include "UninstallRunFixture.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;

// The uninstaller and the orphan scan over a fixture machine, with the real
// deleter moving into the fixture's Trash and the real index of what is
// installed.
class UninstallLeftoverSafetyTest : public UninstallRunTest {
protected:
    std::unique_ptr<KestroStore> makeLiveStore() {
        auto dependencies = runDependencies();
        dependencies.fileDeleter = std::make_shared<FileDeleter>(home.home());
        dependencies.cleaning.deleter = nullptr;
        dependencies.cleaning.isExcluded = [](const fs::path&) { return false; };
        dependencies.cleaning.fileExists = [](const fs::path& path) {
            std::error_code error;
            return fs::exists(path, error);
        };
        dependencies.orphanScanner = std::make_shared<const OrphanLeftoverScanner>(
            places(), defaults, AppDotFolderCatalog{}, OrphanLeftoverScanner::InstalledAppsReader{},
            [](const fs::path&) { return LeftoverOwnerLedger{}; }, [](const fs::path&) { return false; });
        return makeStore(std::move(dependencies));
    }

    // Builds the plan of the ticked apps and waits for it.
    void requestPlan(KestroStore& store) {
        auto building = store.requestUninstallSelectedApps();
        ASSERT_TRUE(pump([&] { return !store.isBuildingUninstallPlan(); }));
    }

    // A leftover folder untouched for forty days.
    fs::path oldLeftover(const std::string& relative) const {
        const Date old = Clock::shared()->now() - std::chrono::hours(24 * 40);
        home.writeFile(relative + "/data");
        home.setModificationTime(relative + "/data", old);
        home.setModificationTime(relative, old);
        return home.path(relative);
    }

    fs::path trashed(const std::string& name) const { return home.roots().homeTrash / "files" / name; }
};

// Removing an app called "Google" whose identifier is just "Google" leaves
// Chrome's profile where it is, even when the user ticks its folder.
TEST_F(UninstallLeftoverSafetyTest, AVendorFolderAnotherAppKeepsItsDataInStaysPut) {
    const auto google = installed(home.roots().applications, "Google", "Google");
    const auto chrome = installed(home.roots().applications, "Google Chrome", "com.google.Chrome");
    const auto bookmarks = home.writeFile("Library/Application Support/Google/Chrome/Default/Bookmarks", "{}");
    auto store = makeLiveStore();
    store->setInstalledApps({google, chrome});
    store->setAppsSelected({google.id()}, true);
    requestPlan(*store);

    ASSERT_TRUE(store->uninstallPlan());
    auto plan = *store->uninstallPlan();
    ASSERT_EQ(plan.apps.size(), 1u);
    auto& items = plan.apps[0].items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].path, home.path("Library/Application Support/Google"));
    EXPECT_EQ(items[1].matchReason, MatchReason::appName);
    EXPECT_FALSE(items[1].isSelected);
    EXPECT_EQ(items[1].keptForApp, "Google Chrome");

    items[1].isSelected = true;
    run(*store, plan);

    EXPECT_TRUE(fs::exists(trashed("Google.app")));
    EXPECT_FALSE(fs::exists(google.bundleURL));
    EXPECT_TRUE(fs::exists(bookmarks));
    EXPECT_FALSE(fs::exists(trashed("Google")));
}

// With FooStudio Editor installed, nothing of com.foostudio is an orphan: not
// in the scan, and not at confirmation when an older list still shows it.
TEST_F(UninstallLeftoverSafetyTest, TheVendorDataOfAnInstalledAppIsNoOrphan) {
    for (const auto& [name, identifier] :
         std::vector<std::pair<std::string, std::string>>{{"FooStudio Editor", "com.foostudio.editor"},
                                                          {"One", "com.vendor.one"},
                                                          {"Two", "com.vendor.two"},
                                                          {"Three", "org.other.three"},
                                                          {"Four", "net.else.four"}})
        bundle(home.roots().applications, name, identifier);
    const auto vendor = oldLeftover("Library/Application Support/com.foostudio");
    const auto gone = oldLeftover("Library/Application Support/com.gone.tool");
    auto store = makeLiveStore();

    QCoro::waitFor(store->scanOrphanLeftovers());
    ASSERT_EQ(store->orphanLeftovers().size(), 1u);
    EXPECT_EQ(store->orphanLeftovers()[0].path, gone);

    auto stale = store->orphanLeftovers();
    auto vendorRow = stale[0];
    vendorRow.path = vendor;
    vendorRow.ownerBundleIDs = {"com.foostudio"};
    stale.push_back(vendorRow);
    store->setOrphanLeftovers(stale);
    store->setAllOrphansSelected(true, {gone.string(), vendor.string()});
    store->requestOrphanCleanup();
    ASSERT_TRUE(store->orphanCleanupPlan());
    QCoro::waitFor(store->confirmOrphanCleanup(*store->orphanCleanupPlan()));

    EXPECT_TRUE(fs::exists(trashed("com.gone.tool")));
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(vendor / "data"));
    EXPECT_FALSE(fs::exists(trashed("com.foostudio")));
}

}  // namespace
}  // namespace vantorel::testing
