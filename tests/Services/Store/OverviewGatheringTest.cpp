#include <functional>
#include <random>

#include "StoreFixture.h"
#include "support/MountTableFixture.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// The store gathers the overview's live items again only for the rows its
// list models announce as arrived, gone or changed; every breakdown must
// still be the one a fresh store makes of the same lists.
class OverviewGathering : public StoreTest {
protected:
    struct Lists {
        std::vector<CacheItem> caches;
        std::vector<DevTool> tools;
        std::vector<ProjectGroup> projects;
        std::vector<SimulatorDevice> devices;
        std::vector<LargeFile> files;
    };

    void SetUp() override {
        store = makeStore();
        live(*store);
    }

    static void live(KestroStore& target) {
        target.setHasFullDiskAccess(true);
        target.setIsScanningGeneral(true);
        target.setIsScanningDeveloper(true);
        target.setIsScanningLargeFiles(true);
    }

    OverviewBreakdown fresh(const Lists& lists, int64_t free) const {
        auto other = makeStore();
        live(*other);
        other->setCacheItems(lists.caches);
        other->setDevTools(lists.tools);
        other->setProjectGroups(lists.projects);
        other->setSimulatorDevices(lists.devices);
        other->setLargeFiles(lists.files);
        return other->overviewBreakdown(terabyte, free);
    }

    static constexpr int64_t terabyte = 1'000'000'000'000;
    std::unique_ptr<KestroStore> store;
};

TEST_F(OverviewGathering, EveryKindOfChangeToTheListsGivesTheBreakdownOfAFreshStore) {
    // Rows that arrive anywhere, leave, change size or safety, swap places
    // (which resets a model), and leave through the store's own removal,
    // over folders that hold one another, so that an item gathered at the
    // wrong place or kept after its row left moves a figure.
    std::mt19937 random(58);
    const auto pick = [&](size_t size) { return size_t(random() % size); };
    int serial = 0;
    const auto cachePath = [&](int k) {
        // Every third row is a whole application folder holding others.
        const auto folder = home.path("Library/Caches/app" + std::to_string(k % 5));
        return k % 3 == 0 ? folder : folder / ("part" + std::to_string(k));
    };
    const auto newCache = [&] {
        const int k = ++serial;
        return cacheItem("c" + std::to_string(k), {cachePath(k), home.path("Cache/extra" + std::to_string(k))},
                         1 + int64_t(random() % 1000));
    };
    const auto newTool = [&] {
        const int k = ++serial;
        return devTool("t" + std::to_string(k), {home.path(".tools/t" + std::to_string(k))},
                       1 + int64_t(random() % 90));
    };
    const auto newProject = [&] {
        const int k = ++serial;
        auto group = project(home.path("Projects/p" + std::to_string(k)), {"build", "node_modules"});
        for (auto& artifact : group.artifacts) {
            artifact.sizeBytes = 1 + int64_t(random() % 700);
            artifact.safetyInfo.level = SafetyLevel::safe;
        }
        return group;
    };
    const auto newDevice = [&] {
        const int k = ++serial;
        auto simulator = device("d" + std::to_string(k), home.path("Simulators/d" + std::to_string(k)));
        simulator.sizeOnDisk = 1 + int64_t(random() % 300);
        simulator.safetyInfo.level = SafetyLevel::safe;
        return simulator;
    };
    const auto newFile = [&] {
        const int k = ++serial;
        return largeFile(home.path("Movies/f" + std::to_string(k) + ".mov"), 1 + int64_t(random() % 5000));
    };
    Lists lists;
    for (int k = 0; k < 12; ++k) lists.caches.push_back(newCache());
    for (int k = 0; k < 4; ++k) lists.tools.push_back(newTool());
    for (int k = 0; k < 4; ++k) lists.projects.push_back(newProject());
    for (int k = 0; k < 3; ++k) lists.files.push_back(newFile());
    store->setCacheItems(lists.caches);
    store->setDevTools(lists.tools);
    store->setProjectGroups(lists.projects);
    store->setLargeFiles(lists.files);

    const auto insertSome = [&](auto& list, const auto& make) {
        const size_t count = 1 + pick(3);
        for (size_t k = 0; k < count; ++k) list.insert(list.begin() + long(pick(list.size() + 1)), make());
    };
    const auto removeOne = [&](auto& list) {
        if (!list.empty()) list.erase(list.begin() + long(pick(list.size())));
    };
    const auto swapTwo = [&](auto& list) {
        if (list.size() > 1) std::swap(list[0], list[list.size() - 1]);
    };

    for (int step = 0; step < 80; ++step) {
        SCOPED_TRACE(step);
        const int64_t free = terabyte / 2 + step;
        switch (step % 10) {
        case 0:
        case 5:
            insertSome(lists.caches, newCache);
            store->setCacheItems(lists.caches);
            break;
        case 1:
            removeOne(lists.caches);
            store->setCacheItems(lists.caches);
            break;
        case 2: {
            // A row measured again, and one whose safety is no longer known.
            auto& grown = lists.caches[pick(lists.caches.size())];
            auto locations = grown.locations();
            for (auto& location : locations) location.sizeBytes = 2000 + step;
            grown = grown.withLocations(locations);
            lists.caches[pick(lists.caches.size())].safetyInfo =
                safety(step % 4 == 2 ? SafetyLevel::unknown : SafetyLevel::medium);
            store->setCacheItems(lists.caches);
            break;
        }
        case 3:
            insertSome(lists.tools, newTool);
            store->setDevTools(lists.tools);
            insertSome(lists.devices, newDevice);
            store->setSimulatorDevices(lists.devices);
            break;
        case 4:
            insertSome(lists.projects, newProject);
            lists.projects[pick(lists.projects.size())].artifacts.front().sizeBytes += 11;
            store->setProjectGroups(lists.projects);
            removeOne(lists.devices);
            store->setSimulatorDevices(lists.devices);
            break;
        case 6:
            insertSome(lists.files, newFile);
            removeOne(lists.files);
            store->setLargeFiles(lists.files);
            break;
        case 7:
            swapTwo(lists.caches);
            store->setCacheItems(lists.caches);
            swapTwo(lists.projects);
            store->setProjectGroups(lists.projects);
            break;
        case 8: {
            // The store's own removal tells the models which rows went.
            const auto gone = home.path("Library/Caches/app" + std::to_string(step % 5));
            const auto goneProject = lists.projects.empty() ? home.path("none") : lists.projects.back().rootPath.path();
            const auto under = [&](const std::filesystem::path& url) {
                const auto path = url.string();
                for (const auto& folder : {gone.string(), goneProject.string()})
                    if (path == folder || path.starts_with(folder + "/")) return true;
                return false;
            };
            store->removeScanRows(under);
            lists.caches = store->cacheItems();
            lists.projects = store->projectGroups();
            break;
        }
        default:
            removeOne(lists.tools);
            store->setDevTools(lists.tools);
            removeOne(lists.projects);
            store->setProjectGroups(lists.projects);
            break;
        }
        const auto breakdown = store->overviewBreakdown(terabyte, free);
        const auto expected = fresh(lists, free);
        for (const auto category : allOverviewCategories)
            EXPECT_EQ(breakdown.bytes(category), expected.bytes(category)) << rawValue(category);
        EXPECT_TRUE(breakdown == expected);
    }
}

TEST_F(OverviewGathering, ListsGrowingAtTheirEndsClaimOnlyWhatTheyAdded) {
    // A scan's publications add rows at the ends of the lists: the store
    // claims only the added items on top of the claims it kept, unless an
    // added item holds or lies in a path a later category claimed (a cache
    // folder holding a developer tool's), where it claims everything again
    // in category order. Either way the breakdown is a fresh store's.
    Lists lists;
    lists.caches = {cacheItem("c0", {home.path("Library/Caches/c0")}, 10)};
    lists.tools = {devTool("t0", {home.path("Library/Caches/pip")}, 70)};
    lists.files = {largeFile(home.path("Movies/f0.mov"), 900)};
    store->setCacheItems(lists.caches);
    store->setDevTools(lists.tools);
    store->setLargeFiles(lists.files);
    ASSERT_TRUE(store->overviewBreakdown(terabyte, 1) == fresh(lists, 1));

    struct Step {
        const char* name;
        std::function<void()> publish;
        bool claimsEverything;
    };
    int serial = 0;
    const auto addCache = [&](const std::filesystem::path& path) {
        ++serial;
        lists.caches.push_back(cacheItem("c" + std::to_string(serial), {path}, 10 + serial));
        store->setCacheItems(lists.caches);
    };
    const Step steps[] = {
        {"caches apart", [&] { addCache(home.path("Library/Caches/c1")); }, false},
        {"tools apart",
         [&] {
             lists.tools.push_back(devTool("t1", {home.path(".npm")}, 30));
             store->setDevTools(lists.tools);
         },
         false},
        {"files at the end",
         [&] {
             lists.files.push_back(largeFile(home.path("Library/Caches/c1/big.bin"), 5));
             store->setLargeFiles(lists.files);
         },
         false},
        {"projects apart",
         [&] {
             auto group = project(home.path("Projects/p"), {"build"});
             group.artifacts.front().sizeBytes = 44;
             group.artifacts.front().safetyInfo.level = SafetyLevel::safe;
             lists.projects.push_back(group);
             store->setProjectGroups(lists.projects);
         },
         false},
        {"a file leaving as another arrives",
         [&] {
             lists.files.erase(lists.files.begin());
             lists.files.push_back(largeFile(home.path("Movies/f1.mov"), 700));
             store->setLargeFiles(lists.files);
         },
         true},
        {"a cache folder holding a tool's", [&] { addCache(home.path("Library/Caches")); }, true},
        {"caches apart again", [&] { addCache(home.path("Cache/c9")); }, false},
        {"a cache inside a tool's folder", [&] { addCache(home.path(".npm/_cacache")); }, true},
    };
    int64_t free = 2;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int wholeBefore = store->overviewWholeClaims();
        step.publish();
        ++free;
        const auto breakdown = store->overviewBreakdown(terabyte, free);
        const auto expected = fresh(lists, free);
        for (const auto category : allOverviewCategories)
            EXPECT_EQ(breakdown.bytes(category), expected.bytes(category)) << rawValue(category);
        EXPECT_TRUE(breakdown == expected);
        EXPECT_EQ(store->overviewWholeClaims() - wholeBefore, step.claimsEverything ? 1 : 0);
    }
}

TEST_F(OverviewGathering, ABreakdownAskedForBeforeTheModelShowsAListStaysRightAfterwards) {
    // The list is assigned before its model hears of it: a breakdown built
    // in between must read the list itself, and must not leave the model's
    // late news to shift what the next breakdown keeps.
    Lists lists;
    lists.caches = {cacheItem("a", {home.path("Library/Caches/a")}, 10),
                    cacheItem("b", {home.path("Library/Caches/b")}, 20)};
    store->setCacheItems(lists.caches);
    EXPECT_EQ(store->overviewBreakdown(terabyte, 1).bytes(OverviewCategory::appCaches), 30);

    int64_t seenInBetween = -1;
    int64_t free = 2;
    const auto connection = QObject::connect(store.get(), &KestroStore::cacheItemsChanged, store.get(), [&] {
        seenInBetween = store->overviewBreakdown(terabyte, ++free).bytes(OverviewCategory::appCaches);
    });
    // Same length, one row replaced by another in the middle.
    lists.caches = {cacheItem("a", {home.path("Library/Caches/a")}, 10),
                    cacheItem("c", {home.path("Library/Caches/c")}, 400)};
    store->setCacheItems(lists.caches);
    EXPECT_EQ(seenInBetween, 410);
    QObject::disconnect(connection);

    const auto steps = {
        std::vector<CacheItem>{cacheItem("a", {home.path("Library/Caches/a")}, 10),
                               cacheItem("c", {home.path("Library/Caches/c")}, 400),
                               cacheItem("d", {home.path("Library/Caches/d")}, 5000)},
        std::vector<CacheItem>{cacheItem("c", {home.path("Library/Caches/c")}, 400),
                               cacheItem("d", {home.path("Library/Caches/d")}, 5000)},
    };
    for (const auto& caches : steps) {
        lists.caches = caches;
        store->setCacheItems(lists.caches);
        ++free;
        EXPECT_TRUE(store->overviewBreakdown(terabyte, free) == fresh(lists, free));
    }
}

TEST_F(OverviewGathering, LargeFilesFollowTheMountTableWithoutANewList) {
    // The files stay as they were; a drive mounted over a folder of the home
    // takes its files out of the figure, and unmounting brings them back.
    const auto inner = home.path("Mounted");
    fixtures::writeMountTable(home.roots().mountInfo, {});
    store->setLargeFiles({largeFile(home.path("a.iso"), 8), largeFile(inner / "b.iso", 5)});
    EXPECT_EQ(store->overviewBreakdown(terabyte, 1).bytes(OverviewCategory::largeFiles), 13);

    fixtures::writeMountTable(home.roots().mountInfo, {{inner}});
    EXPECT_EQ(store->overviewBreakdown(terabyte, 2).bytes(OverviewCategory::largeFiles), 8);
    // A new list over the same table keeps the drive's files out.
    store->setLargeFiles({largeFile(home.path("a.iso"), 8), largeFile(inner / "b.iso", 5),
                          largeFile(inner / "c.iso", 70), largeFile(home.path("d.iso"), 100)});
    EXPECT_EQ(store->overviewBreakdown(terabyte, 3).bytes(OverviewCategory::largeFiles), 108);

    fixtures::writeMountTable(home.roots().mountInfo, {});
    EXPECT_EQ(store->overviewBreakdown(terabyte, 4).bytes(OverviewCategory::largeFiles), 183);
}

}  // namespace
