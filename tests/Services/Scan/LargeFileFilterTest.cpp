/*
 * Checks how the stored size and age limits for large files are read, and how they turn into bytes
 * and menu texts. Stored numbers go through the menu choices, so one that is not on the menu reads
 * as the default. Each test fills an in-memory store and calls registerDefaults, which also takes
 * over the value of an older key. The last test needs no store.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/UserDefaults.h"
#include "Services/Scan/LargeFileFilter.h"

using namespace vantorel;

TEST(LargeFileFilter, StoredNumbersReadThroughTheMenus) {
    InMemoryUserDefaults defaults;
    LargeFileFilterDefaults::registerDefaults(defaults);
    EXPECT_EQ(currentLargeFileFilter(defaults), (LargeFileFilterSnapshot{100, 0}));
    // Neither 75 nor 45 is on its menu, so the pair reads as the defaults, 100 MB and no age
    // limit.
    defaults.set("filter.largeFiles.size", 75);
    defaults.set("filter.largeFiles.lastUsed", 45);
    EXPECT_EQ(currentSizeThreshold(defaults), LargeFileSizeThreshold::mb100);
    EXPECT_EQ(currentLargeFileFilter(defaults), (LargeFileFilterSnapshot{100, 0}));
    defaults.set("filter.largeFiles.size", 1024);
    defaults.set("filter.largeFiles.lastUsed", 365);
    EXPECT_EQ(currentLargeFileFilter(defaults), (LargeFileFilterSnapshot{1024, 365}));
    // Megabytes are counted in 1024 steps: 1024 * 1024 * 1024 is 1073741824.
    EXPECT_EQ(minimumBytes(currentLargeFileFilter(defaults)), 1'073'741'824);

    // A decoded record keeps its number; it reads as the default menu choice.
    const auto decoded = nlohmann::json{{"sizeMB", 75}, {"ageDays", 45}}.get<LargeFileFilterSnapshot>();
    // Decoding does not correct the number. Only the lookups below map it to a menu choice, so
    // code that uses sizeMB directly sees 75.
    EXPECT_EQ(decoded.sizeMB, 75);
    EXPECT_EQ(sizeThreshold(decoded), LargeFileSizeThreshold::mb100);
    EXPECT_EQ(ageThreshold(decoded), LargeFileAgeThreshold::anyTime);
}

TEST(LargeFileFilter, LegacySizeMovesOnlyWhenItIsAChoiceAndNoneIsStored) {
    struct Case {
        std::optional<int> stored;
        int legacy;
        int expected;
    };
    // 250 is a choice and moves over, 300 is not and leaves the default of 100, and a stored 500
    // wins over the older 250.
    const Case cases[] = {{std::nullopt, 250, 250}, {std::nullopt, 300, 100}, {500, 250, 500}};
    for (const auto& c : cases) {
        InMemoryUserDefaults defaults;
        // Has to be stored before registerDefaults runs, because that call decides whether the
        // older value moves.
        if (c.stored) defaults.set("filter.largeFiles.size", *c.stored);
        defaults.set("largeFiles.minSizeMB", c.legacy);
        LargeFileFilterDefaults::registerDefaults(defaults);
        EXPECT_EQ(currentLargeFileFilter(defaults).sizeMB, c.expected) << c.legacy;
        EXPECT_EQ(defaults.integerValue("largeFiles.minSizeMB"), c.legacy) << "the older key stays";
    }
}

TEST(LargeFileFilter, BytesAndLabels) {
    EXPECT_EQ(bytes(LargeFileSizeThreshold::gb1), 1'073'741'824);
    EXPECT_EQ(bytes(LargeFileSizeThreshold::mb5), 5'242'880);
    EXPECT_EQ(menuButtonLabel(LargeFileSizeThreshold::mb100), "Larger than 100 MB");
    EXPECT_EQ(menuButtonLabel(LargeFileSizeThreshold::gb1), "Larger than 1 GB");
    EXPECT_EQ(menuButtonLabel(LargeFileAgeThreshold::anyTime), "Last used: Any time");
    EXPECT_EQ(rowSpan(LargeFileAgeThreshold::anyTime), std::nullopt);
    EXPECT_EQ(rowSpan(LargeFileAgeThreshold::year1), "a year");
    // The strict lookup gives no answer for a number off the menu; falling back to 100 MB is left
    // to the readers of stored filters.
    EXPECT_EQ(largeFileSizeThreshold(75), std::nullopt);
}
