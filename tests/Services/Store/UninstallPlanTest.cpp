/*
 * Checks how KestroStore turns the ticked apps into an uninstall plan, and the static rules it
 * uses for ordering and naming. Tests that need a plan put bundles and Library entries in the
 * fixture home, give the store its installed list, tick apps by id, wait for the build and then
 * read uninstallPlan(). The list and the ticks must be in place before the request, since the plan
 * is built from them. Two tests call static functions with made-up values and need no store.
 */
#include "Services/Apps/DriveAppMemory.h"
#include "UninstallStoreFixture.h"

namespace vantorel::testing {
namespace {

class PlanTest : public UninstallStoreTest {
protected:
    std::vector<std::string> names(const UninstallAppPlan& plan) const {
        std::vector<std::string> found;
        for (const auto& item : plan.items) found.push_back(item.path.filename().string());
        return found;
    }
    // Returns a reference into the plan, so the plan must outlive it. The first item with that
    // file name wins, and a name that is absent throws, which fails the test at once.
    const UninstallItem& item(const UninstallAppPlan& plan, const std::string& name) const {
        for (const auto& candidate : plan.items)
            if (candidate.path.filename() == name) return candidate;
        throw std::runtime_error("no item " + name);
    }
    // Builds the plan of the ticked apps and waits for it.
    void request(KestroStore& store) {
        auto building = store.requestUninstallSelectedApps();
        // A failed assertion here only returns from this helper, so callers still have to check
        // uninstallPlan() before they dereference it.
        ASSERT_TRUE(pump([&] { return !store.isBuildingUninstallPlan(); }));
    }
};

// The apps are ticked with Another first but listed with Tool first, so Tool can only lead the
// plan by following the installed list. The plan's ID ignores both orders and joins the two app
// ids sorted, with a bar between them.
TEST_F(PlanTest, ThePlanFollowsTheListItsIDTheSortedAppsAndItsItemsTheReviewOrder) {
    const auto tool = installed(home.roots().applications, "Tool", "com.example.tool");
    const auto other = installed(home.roots().applications, "Another", "com.example.another");
    home.makeFolder("Library/Caches/com.example.tool");
    home.makeFolder("Library/HTTPStorages/com.example.tool");
    home.writeFile("Library/Preferences/com.example.tool.plist");
    // Two of the folders are both called com.example.tool, so their keys carry the parent folder
    // to give them different sizes.
    bytesByName = {{"Caches/com.example.tool", 10'000'000},
                   {"HTTPStorages/com.example.tool", 30'000'000},
                   {"com.example.tool.plist", 1}};
    auto store = makeUninstallStore();
    store->setInstalledApps({tool, other});
    store->setAppsSelected({other.id(), tool.id()}, true);
    request(*store);

    ASSERT_TRUE(store->uninstallPlan());
    const auto& plan = *store->uninstallPlan();
    EXPECT_EQ(plan.id, std::min(tool.id(), other.id()) + "|" + std::max(tool.id(), other.id()));
    ASSERT_EQ(plan.apps.size(), 2u);
    EXPECT_EQ(plan.apps[0].app, tool);
    std::vector<std::pair<std::string, int64_t>> items;
    for (const auto& entry : plan.apps[0].items)
        items.emplace_back((entry.path.parent_path().filename() / entry.path.filename()).string(), entry.sizeBytes);
    // The bundle leads with 4096 bytes although a folder of 30'000'000 follows, so size only
    // decides within the middle group, where HTTPStorages and Caches rank alike.
    EXPECT_EQ(items, (std::vector<std::pair<std::string, int64_t>>{{"Applications/Tool.app", 4096},
                                                                   {"HTTPStorages/com.example.tool", 30'000'000},
                                                                   {"Caches/com.example.tool", 10'000'000},
                                                                   {"Preferences/com.example.tool.plist", 1}}));
    EXPECT_FALSE(store->isBuildingUninstallPlan());
}

// The bundle gets 0 bytes and must still come first, which fails if size is compared before
// category. The two caches entries then show the larger one leading, 30 before 10.
TEST_F(PlanTest, CachesGoLargestFirstBetweenTheAppAndItsPreferences) {
    const std::vector<std::pair<UninstallCategory, int64_t>> given{{UninstallCategory::preferences, 1},
                                                                   {UninstallCategory::caches, 10},
                                                                   {UninstallCategory::bundle, 0},
                                                                   {UninstallCategory::caches, 30}};
    std::vector<UninstallItem> items;
    for (const auto& [category, size] : given) {
        UninstallItem entry;
        entry.category = category;
        entry.sizeBytes = size;
        items.push_back(entry);
    }
    // The sort needs a strict order, so the comparator has to answer false for two items that rank
    // equally.
    std::stable_sort(items.begin(), items.end(), KestroStore::uninstallItemOrder);
    std::vector<std::pair<UninstallCategory, int64_t>> order;
    for (const auto& entry : items) order.emplace_back(entry.category, entry.sizeBytes);
    EXPECT_EQ(order, (std::vector<std::pair<UninstallCategory, int64_t>>{{UninstallCategory::bundle, 0},
                                                                         {UninstallCategory::caches, 30},
                                                                         {UninstallCategory::caches, 10},
                                                                         {UninstallCategory::preferences, 1}}));
}

TEST_F(PlanTest, GroupContainersAnAppThatStaysDeclaresAreKeptForIt) {
    const auto tool = installed(home.roots().applications, "Tool", "com.example.tool");
    const auto suite = installed(home.roots().applications, "Suite", "com.example.suite");
    const auto extension = suite.bundleURL / "Contents/PlugIns/Share.appex";
    std::filesystem::create_directories(extension);
    // The group is declared by an extension inside Suite, not by Suite's own bundle, and in
    // capitals while the folder on disk is lower case. The match must therefore look into nested
    // bundles and ignore case.
    fixtures::sign(extension, "com.example.suite.share", "ABCDE12345", {"ABCDE12345.COM.EXAMPLE.TOOL"});
    home.makeFolder("Library/Group Containers/ABCDE12345.com.example.tool");
    home.makeFolder("Library/Group Containers/group.com.example.tool");
    home.makeFolder("Library/Caches/com.example.tool");
    // An app on a drive that is not attached now uses the other group.
    DriveAppMemory::Entry away;
    // Nothing creates this path on disk, so the remembered entry is the only trace of Away.
    away.bundlePath = (home.roots().volumes / "Gone/Applications/Away.app").string();
    away.name = "Away";
    away.rootPath = (home.roots().volumes / "Gone/Applications").string();
    away.appGroups = {"group.com.example.tool"};
    AtomicFile::write(DriveAppMemory::file(places().handoffRoot), DriveAppMemory::encoded({away}));

    auto store = makeUninstallStore();
    store->setInstalledApps({tool, suite});
    store->setAppsSelected({tool.id()}, true);
    request(*store);

    ASSERT_TRUE(store->uninstallPlan());
    const auto& plan = store->uninstallPlan()->apps.at(0);
    const auto& shared = item(plan, "ABCDE12345.com.example.tool");
    EXPECT_FALSE(shared.isSelected);
    EXPECT_EQ(shared.keptForApp, "Suite");
    const auto& remembered = item(plan, "group.com.example.tool");
    EXPECT_FALSE(remembered.isSelected);
    EXPECT_EQ(remembered.keptForApp, "Away") << "an app on a detached drive still uses it";
    // Tool's own cache folder and bundle stay ticked, which shows that keeping a group container
    // does not hold back the rest of the app.
    EXPECT_TRUE(item(plan, "com.example.tool").isSelected);
    EXPECT_TRUE(item(plan, "Tool.app").isSelected);
}

TEST_F(PlanTest, NoPlanIsBuiltWhileCleaningOrWithNothingTicked) {
    const auto tool = installed(home.roots().applications, "Tool", "com.example.tool");
    auto store = makeUninstallStore();
    store->setInstalledApps({tool});
    // The spy counts changes of the building flag, because a build that started and ended would
    // leave the flag false again and go unnoticed. It has to exist before the first request.
    QSignalSpy building(store.get(), &KestroStore::isBuildingUninstallPlanChanged);
    auto nothing = store->requestUninstallSelectedApps();
    store->setAppsSelected({tool.id()}, true);
    store->setIsDeleting(true);
    auto busy = store->requestUninstallSelectedApps();
    // Lets queued work run, so that a build starting late would still be counted.
    settle();
    EXPECT_EQ(building.count(), 0);
    EXPECT_FALSE(store->uninstallPlan());
}

TEST_F(PlanTest, DriveAppsSurviveUnlessListedOrBeingRemoved) {
    const auto listed = app("Listed", "/Volumes/D/Applications/Listed.app");
    const auto removing = app("Removing", "/Volumes/D/Applications/Removing.app");
    const auto away = app("Away", "/Volumes/D/Applications/Away.app");
    // Of the three remembered apps, Listed drops out because it is in the current list and
    // Removing because its id is being removed, which leaves Away.
    EXPECT_EQ(KestroStore::unlistedDriveApps({listed}, {removing.id()}, {listed, removing, away}),
              KestroStore::InstalledApps{away});
    // The category decides how a file name is read: preferences lose .plist and saved state loses
    // .savedState, so both give com.a.b.
    EXPECT_EQ(KestroStore::bundleIDNaming("/L/Preferences/com.a.b.plist", UninstallCategory::preferences), "com.a.b");
    // A space cannot be part of a bundle identifier, so this name yields nothing.
    EXPECT_EQ(KestroStore::bundleIDNaming("/L/Caches/com a.b", UninstallCategory::caches), std::nullopt);
    EXPECT_EQ(KestroStore::bundleIDNaming("/L/Saved/com.a.b.savedState", UninstallCategory::savedState), "com.a.b");
    // The name looks like an identifier, but a group container's name does not count as one app's.
    EXPECT_EQ(KestroStore::bundleIDNaming("/L/Group/com.a.b", UninstallCategory::groupContainers), std::nullopt);
}

}  // namespace
}  // namespace vantorel::testing
