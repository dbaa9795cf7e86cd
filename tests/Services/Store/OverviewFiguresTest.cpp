#include "StoreFixture.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

using Phase = KestroStore::OverviewCategoryPhase;

class OverviewFigures : public StoreTest {
protected:
    void SetUp() override { store = makeStore(); }
    std::unique_ptr<KestroStore> store;
};

}  // namespace

TEST_F(OverviewFigures, PhasesFollowAccessRunningQueuedAndFinishedSteps) {
    const struct {
        const char* name;
        std::function<void(KestroStore&)> state;
        OverviewCategory category;
        Phase phase;
    } cases[] = {
        {"large files without access", [](KestroStore& s) { s.setHasFullDiskAccess(false); },
         OverviewCategory::largeFiles, Phase::needsAccess},
        {"app caches without access", [](KestroStore& s) { s.setHasFullDiskAccess(false); },
         OverviewCategory::appCaches, Phase::notScanned},
        {"app-caches stage", [](KestroStore& s) { s.setCacheScanStage(CacheScanStage::appCaches); },
         OverviewCategory::appCaches, Phase::scanning},
        {"developer tools behind the app-caches stage",
         [](KestroStore& s) { s.setCacheScanStage(CacheScanStage::appCaches); }, OverviewCategory::devTools,
         Phase::waiting},
        {"projects being discovered", [](KestroStore& s) { s.setIsScanningProjects(true); }, OverviewCategory::devTools,
         Phase::scanning},
        {"apps active in the queue",
         [](KestroStore& s) {
             s.setScanQueue({ScanStep::apps, {}});
         },
         OverviewCategory::apps, Phase::scanning},
        {"leftovers queued",
         [](KestroStore& s) {
             s.setScanQueue({ScanStep::apps, {ScanStep::leftovers}});
         },
         OverviewCategory::leftovers, Phase::waiting},
        {"a finished junk scan", [](KestroStore& s) { s.setHasSessionCacheScan(true); }, OverviewCategory::devTools,
         Phase::ready},
        {"nothing yet", [](KestroStore&) {}, OverviewCategory::leftovers, Phase::notScanned},
    };
    for (const auto& c : cases) {
        store = makeStore();
        c.state(*store);
        EXPECT_EQ(store->overviewPhase(c.category), c.phase) << c.name;
    }
}

TEST_F(OverviewFigures, AScanningCategoryShowsItsRecordElseItsGrowingRows) {
    store->setCacheItems({cacheItem("a", {home.path("Library/Caches/a")}, 300)});
    store->setIsScanningGeneral(true);
    EXPECT_EQ(store->overviewCategoryFigures().bytesOf(OverviewCategory::appCaches), 300);
    EXPECT_FALSE(store->isShowingRecordedFigure(OverviewCategory::appCaches));

    ScanRecord record;
    record.bytes = 9'000;
    store->setScanRecords({{OverviewCategory::appCaches, record}});
    EXPECT_EQ(store->overviewCategoryFigures().bytesOf(OverviewCategory::appCaches), 9'000);
    EXPECT_TRUE(store->isShowingRecordedFigure(OverviewCategory::appCaches));

    store->setIsScanningGeneral(false);
    store->setHasSessionCacheScan(true);
    EXPECT_EQ(store->overviewCategoryFigures().bytesOf(OverviewCategory::appCaches), 300);
    EXPECT_FALSE(store->isShowingRecordedFigure(OverviewCategory::appCaches));
    // A category with neither rows nor a record has no figure at all.
    EXPECT_FALSE(store->overviewCategoryFigures().bytes.contains(OverviewCategory::leftovers));
}
