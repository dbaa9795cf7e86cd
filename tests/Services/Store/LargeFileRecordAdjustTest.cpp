/*
 * Checks how removing rows lowers the saved large-file record when no fresh scan result can
 * replace it. The fixture saves a record along with the size and category of each row;
 * adjustLargeFileScanRecord takes removed paths, subtracts what it remembers of them and forgets
 * those entries. Once a scan has completed and none is running, the record itself is left alone.
 */
#include "StoreFixture.h"

namespace vantorel::testing {
namespace {

using Total = ScanRecord::LargeFileCategoryTotal;

class LargeFileRecordAdjustTest : public StoreTest {
protected:
    // A record of three rows (two videos, one archive) as a finished scan
    // leaves it, with the sizes it remembered per row.
    std::unique_ptr<KestroStore> storeWithRecord() {
        auto store = makeStore();
        store->saveScanRecord(record, OverviewCategory::largeFiles);
        store->unpublished().recordedLargeFileSizes = {{"/v1", {100, LargeFileCategory::video}},
                                                       {"/v2", {300, LargeFileCategory::video}},
                                                       {"/a1", {50, LargeFileCategory::archive}}};
        return store;
    }
    // Reads through a separate record store over the same defaults, so it shows what was saved and
    // not what the store holds in memory.
    std::optional<ScanRecord> saved() const { return ScanRecordStore(defaults).record(OverviewCategory::largeFiles); }

    // The figures agree with the remembered rows: 100 + 300 + 50 = 450 bytes in 3 rows. A test may
    // change them before calling storeWithRecord, which saves this record.
    ScanRecord record{Date{},       450,          3,
                      std::nullopt, std::nullopt, std::vector<Total>{{"video", 2, 400}, {"archive", 1, 50}}};
};

TEST_F(LargeFileRecordAdjustTest, RemovedRowsLowerTheRecordWhileTheCategoryIsNotSettled) {
    struct Case {
        const char* name;
        bool completedScan;
        bool scanning;
    };
    const Case cases[] = {{"before the first scan of this run", false, false}, {"while a scan runs", true, true}};
    for (const auto& c : cases) {
        auto store = storeWithRecord();
        store->unpublished().hasCompletedLargeFileScan = c.completedScan;
        store->setIsScanningLargeFiles(c.scanning);
        // Leaves 450 - 100 - 50 = 300 bytes and 3 - 2 = 1 row. Video drops to one row of 300,
        // archive reaches zero rows and is taken out, and the unknown path changes nothing.
        store->adjustLargeFileScanRecord({"/v1", "/a1", "/unknown"});

        auto expected = record;
        expected.bytes = 300;
        expected.count = 1;
        expected.largeFileCategories = std::vector<Total>{{"video", 1, 300}};
        EXPECT_EQ(store->scanRecords().at(OverviewCategory::largeFiles), expected) << c.name;
        EXPECT_EQ(saved(), expected) << c.name;
        EXPECT_EQ(store->unpublished().recordedLargeFileSizes.size(), 1u) << c.name;

        store->adjustLargeFileScanRecord({"/v1"});
        EXPECT_EQ(saved(), expected) << c.name << ": a row counts once";
    }
}

TEST_F(LargeFileRecordAdjustTest, FiguresNeverFallBelowZero) {
    record.bytes = 120;
    record.count = 1;
    auto store = storeWithRecord();
    // The rows remember 400 bytes but the record has only 120 and a count of 1, so both stop at
    // zero.
    store->adjustLargeFileScanRecord({"/v1", "/v2"});
    const auto adjusted = saved();
    ASSERT_TRUE(adjusted);
    EXPECT_EQ(adjusted->bytes, 0);
    EXPECT_EQ(adjusted->count, 0);
    EXPECT_EQ(adjusted->largeFileCategories, (std::vector<Total>{{"archive", 1, 50}}));
}

TEST_F(LargeFileRecordAdjustTest, ASettledCategoryOrAMissingRecordIsLeftToTheRefresh) {
    auto store = storeWithRecord();
    store->unpublished().hasCompletedLargeFileScan = true;
    store->adjustLargeFileScanRecord({"/v1"});
    EXPECT_EQ(saved(), record);
    EXPECT_FALSE(store->unpublished().recordedLargeFileSizes.contains("/v1")) << "its entry is used up all the same";

    // With no saved record to lower, the adjustment must not create one, neither in the defaults
    // nor in memory.
    defaults->remove(ScanRecordStore::key(OverviewCategory::largeFiles));
    auto empty = makeStore();
    empty->unpublished().recordedLargeFileSizes = {{"/v1", {100, LargeFileCategory::video}}};
    empty->adjustLargeFileScanRecord({"/v1"});
    EXPECT_FALSE(saved());
    EXPECT_FALSE(empty->scanRecords().contains(OverviewCategory::largeFiles));
}

}  // namespace
}  // namespace vantorel::testing
