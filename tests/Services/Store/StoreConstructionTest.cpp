/*
 * Checks the state a KestroStore has right after it is built: what it reads from the stored
 * defaults and excluded folders, and which of the handed-in dependencies it uses. The tests seed
 * the in-memory defaults or the dependencies first and build the store last, because the values
 * under test are taken up during construction. The last test looks at the process-wide store
 * instead, which takes nothing from the fixture.
 */
#include "StoreFixture.h"

#include "Platform/IsoDate.h"
#include "Services/Store/AppEnvironment.h"
#include "Services/Verdicts/ExcludedPathsStore.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

using Json = nlohmann::json;

class StoreConstruction : public StoreTest {};

}  // namespace

// The cap is inclusive: 1'000'000'000'000'000 is kept, while one more is read as 0 and the stored
// key is overwritten with 0. Nothing else is rewritten: a missing key stays missing, -5 is taken
// as it is, and the text "12" counts as 0 but stays in the defaults.
TEST_F(StoreConstruction, TotalRecoveredBytesAboveTheCapIsRepaired) {
    struct Case {
        std::optional<Json> stored;
        qint64 total;
        std::optional<Json> keyAfter;
    };
    const Case cases[] = {
        {std::nullopt, 0, std::nullopt},
        {Json(1'000'000'000'000'000LL), 1'000'000'000'000'000LL, Json(1'000'000'000'000'000LL)},
        {Json(1'000'000'000'000'001LL), 0, Json(0)},
        {Json(-5), -5, Json(-5)},
        {Json("12"), 0, Json("12")},
    };
    for (const auto& c : cases) {
        // makeStore hands over whatever this member points to, so the fresh defaults must be in
        // place before it runs. Without them a key from the previous case would still be there in
        // the missing-key case.
        defaults = std::make_shared<InMemoryUserDefaults>();
        if (c.stored) defaults->set("totalRecoveredBytes", *c.stored);
        auto store = makeStore();
        EXPECT_EQ(store->totalMovedToTrashBytes(), c.total) << (c.stored ? c.stored->dump() : "missing");
        EXPECT_EQ(defaults->object("totalRecoveredBytes"), c.keyAfter);
    }
}

TEST_F(StoreConstruction, LastScanCountersNeedTheRightKindOfValue) {
    const Date date = *parseIsoDate("2026-01-31T09:15:00Z");
    struct Case {
        std::optional<Json> completedAt;
        std::optional<Date> expectedDate;
        std::optional<Json> safeBytes;
        std::optional<qint64> expectedBytes;
    };
    // A date needs text that parses, so "yesterday" and the number 42 both give no date. For the
    // bytes, a value of the wrong kind differs from an absent one: the date text reads as 0, while
    // a missing key stays empty.
    const Case cases[] = {
        {Json("2026-01-31T09:15:00Z"), date, Json(1234), 1234},
        {Json("yesterday"), std::nullopt, Json("2026-01-31T09:15:00Z"), 0},
        {Json(42), std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, Json(0), 0},
    };
    for (const auto& c : cases) {
        defaults = std::make_shared<InMemoryUserDefaults>();
        if (c.completedAt) defaults->set("lastScanCompletedAt", *c.completedAt);
        if (c.safeBytes) defaults->set("lastScanSafeRecoverableBytes", *c.safeBytes);
        auto store = makeStore();
        EXPECT_EQ(store->lastScanCompletedAt(), c.expectedDate);
        EXPECT_EQ(store->lastScanSafeRecoverableBytes(), c.expectedBytes);
    }
}

TEST_F(StoreConstruction, LoadsScanRecordsAndExclusions) {
    ScanRecord record{Date{std::chrono::seconds{1'800'000'000}}, 4096, 3, 1024, std::nullopt, std::nullopt};
    ScanRecordStore(defaults).save(record, OverviewCategory::devTools);
    // An unreadable record sits beside a good one. The comparison of the whole map below shows
    // that it is dropped without an entry and without costing the devTools record.
    defaults->set(ScanRecordStore::key(OverviewCategory::apps), "not json");
    const auto excluded = home.makeFolder("Library/Caches/com.example.excluded");
    ASSERT_TRUE(ExcludedPathsStore::write(excluded, "Excluded", Date{}));

    auto store = makeStore();

    EXPECT_EQ(store->scanRecords(), (KestroStore::ScanRecords{{OverviewCategory::devTools, record}}));
    EXPECT_TRUE(store->excludedPaths().contains(ExcludedPathsStore::canonicalKey(excluded)));
}

TEST_F(StoreConstruction, StartsIdleWithGivenSourcesAndRunsNoObserver) {
    // The store's sources share this flag, so currentScanAccess answers limited even though the
    // first access value does not come from them.
    access.granted->store(false);
    auto store = makeStore(true);

    EXPECT_EQ(store->scanPhase(), KestroStore::ScanPhase::idle);
    EXPECT_EQ(store->scanQueue(), ScanQueueState{});
    EXPECT_FALSE(store->holdsAnyTask());
    EXPECT_EQ(store->cacheItemsRevision(), 0);
    // Zero revisions and an empty dirty set show that filling the fields during construction did
    // not count as a change that has to be saved, even with a last-scan store present.
    EXPECT_EQ(store->unpublished().categoryInputsRevision, 0);
    EXPECT_TRUE(store->unpublished().lastScanDirty.empty());
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::overview);
    EXPECT_EQ(store->largeFileCategoryFilter(), "all");
    // The first value comes from the live probe (full access here); the
    // given sources answer every later refresh.
    EXPECT_TRUE(store->hasFullDiskAccess());
    EXPECT_EQ(store->currentScanAccess(), ScanAccess::limited);
}

TEST_F(StoreConstruction, GivenSourcesAreKeptAndLiveOnesAskTheGitChecker) {
    auto checker = std::make_shared<FixedGitChecker>(GitWorktreeStatus::dirty);
    KestroStore::Dependencies given;
    given.defaults = defaults;
    given.gitChecker = checker;
    given.scanSources = access.sources();
    KestroStore withSources(given);
    // The given sources answer with nothing for this folder and leave the checker alone, which the
    // count of 0 confirms.
    EXPECT_TRUE(withSources.scanSources().gitStatuses({"/repo"}, {}).empty());
    EXPECT_EQ(checker->asked, 0);

    // Without given sources the store makes its own, and those pass the question to the checker in
    // the same dependencies.
    given.scanSources.reset();
    KestroStore live(given);
    EXPECT_EQ(live.scanSources().gitStatuses({"/repo"}, {}),
              (std::map<std::string, GitWorktreeStatus>{{"/repo", GitWorktreeStatus::dirty}}));
    EXPECT_EQ(checker->asked, 1);
    EXPECT_EQ(live.gitChecker(), checker);
}

TEST_F(StoreConstruction, SharedStoreIsOneAndPersistsNothingUnderATestHost) {
    auto& store = AppEnvironment::store();
    EXPECT_EQ(&store, &AppEnvironment::store());
    EXPECT_EQ(store.lastScanStore(), nullptr);
    EXPECT_NE(store.fileDeleter(), nullptr);
    // Setting the value the store already holds goes through the setter without altering the
    // shared contents. With no last-scan store, it leaves neither a write task nor a dirty mark.
    store.setDevTools(store.devTools());
    EXPECT_FALSE(store.unpublished().lastScanWriteTask);
    EXPECT_TRUE(store.unpublished().lastScanDirty.empty());
}
