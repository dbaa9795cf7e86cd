/*
 * Covers the JSON form of a finished scan's record and the store that keeps one record per
 * category in user defaults. The first test checks exact output and round trips. The second saves
 * one good record, puts damaged text under the other categories' keys and expects the store to
 * return just the good one.
 */
#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "Models/ScanRecord.h"
#include "Platform/UserDefaults.h"

using namespace vantorel;

namespace {

// 2001-01-01 00:00:00 UTC plus a minute and a half second.
const Date sixtyAndAHalf = Date{std::chrono::seconds{978'307'260} + std::chrono::milliseconds{500}};

}  // namespace

TEST(ScanRecord, CodesItsJSONFormAndLeavesOutAbsentFields) {
    const ScanRecord caches{sixtyAndAHalf, 4096, 3, 1024, std::nullopt, std::nullopt};
    const ScanRecord large{sixtyAndAHalf,
                           9000,
                           2,
                           std::nullopt,
                           LargeFileFilterSnapshot{500, 90},
                           std::vector<ScanRecord::LargeFileCategoryTotal>{{"video", 2, 9000}}};
    const ScanRecord emptyBreakdown{sixtyAndAHalf,
                                    0,
                                    0,
                                    std::nullopt,
                                    LargeFileFilterSnapshot{5, 0},
                                    std::vector<ScanRecord::LargeFileCategoryTotal>{}};

    // The time is written as seconds since 2001, here 978307260.5 less 978307200, which is 60.5.
    // Absent fields get no key at all; a null would break this comparison.
    EXPECT_EQ(nlohmann::json(caches),
              nlohmann::json::parse(R"({"completedAt":60.5,"bytes":4096,"count":3,"safeBytes":1024})"));
    EXPECT_EQ(nlohmann::json(large)["largeFileFilter"], nlohmann::json::parse(R"({"sizeMB":500,"ageDays":90})"));
    // An empty list is written as [], which keeps it apart from a record without a breakdown.
    EXPECT_EQ(nlohmann::json(emptyBreakdown)["largeFileCategories"], nlohmann::json::array());
    for (const auto& record : {caches, large, emptyBreakdown})
        EXPECT_EQ(nlohmann::json(record).get<ScanRecord>(), record);
}

TEST(ScanRecordStore, ReadsOnlyRecordsThatDecode) {
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    ScanRecordStore store(defaults);
    const ScanRecord record{sixtyAndAHalf, 10, 1, 5, std::nullopt, std::nullopt};
    store.save(record, OverviewCategory::appCaches);

    const std::pair<OverviewCategory, const char*> damaged[] = {
        {OverviewCategory::devTools, R"({"bytes":1,"count":1})"},  // no completedAt
        {OverviewCategory::largeFiles, R"({"completedAt":1,"bytes":1,"count":1,"largeFileFilter":{"sizeMB":5}})"},
        {OverviewCategory::apps, "not json"},
        {OverviewCategory::leftovers, R"({"completedAt":1e300,"bytes":1,"count":1})"},
    };
    // Writing through the shared defaults bypasses save, which is how text that does not decode
    // gets under the store's keys. A filter lacking ageDays spoils its whole record, and 1e300 is
    // valid JSON but must be refused as a date.
    for (const auto& [category, text] : damaged) defaults->set(ScanRecordStore::key(category), text);

    EXPECT_EQ(ScanRecordStore::key(OverviewCategory::leftovers), "overview.scanRecord.leftovers");
    EXPECT_EQ(store.record(OverviewCategory::appCaches), record);
    // Damaged entries are skipped one by one, so they don't cost the caller the readable record.
    EXPECT_EQ(store.allRecords(), (std::map<OverviewCategory, ScanRecord>{{OverviewCategory::appCaches, record}}));
}
