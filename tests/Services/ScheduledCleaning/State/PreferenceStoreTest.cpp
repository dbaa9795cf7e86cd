/*
 * Checks how the cleaning preferences load, clamp, persist and announce themselves. Each test
 * builds a store over in-memory defaults and a clock moved by hand, and both outlive that store,
 * so a value written through one store can be read from the defaults or through the next store.
 * Values put into the defaults before load() exercise the fallbacks for loading, while setters
 * called afterwards exercise clamping, writing and the change signal.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Services/ScheduledCleaning/State/ScheduledCleaningPreferenceStore.h"
#include "support/ManualClock.h"

namespace vantorel {
namespace {

using Store = ScheduledCleaningPreferenceStore;

class PreferenceStoreTest : public ::testing::Test {
protected:
    // A second call builds a new store over the same defaults and clock, which is how a test
    // imitates a relaunch.
    std::unique_ptr<Store> load() { return std::make_unique<Store>(defaults, clock); }

    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<fixtures::ManualClock> clock = std::make_shared<fixtures::ManualClock>();
};

TEST_F(PreferenceStoreTest, EmptyDefaultsGiveAMonthlyScheduleThatIsOff) {
    auto store = load();
    EXPECT_FALSE(store->isEnabled());
    EXPECT_EQ(store->frequency(), ScheduledCleaningFrequency::monthly);
    EXPECT_EQ(store->customIntervalAmount(), 2);
    EXPECT_EQ(store->customIntervalUnit(), CustomCleaningIntervalUnit::week);
    EXPECT_FALSE(store->enabledAt());
    // A month counts as 30 days: 30 * 86400 = 2592000 seconds.
    EXPECT_EQ(store->effectiveRepeatIntervalSeconds(), 2592000);
}

TEST_F(PreferenceStoreTest, UnknownOrOutOfRangeStoredValuesFallBack) {
    struct Case {
        nlohmann::json amount;
        int loaded;
    };
    // Loading clamps to 1..365, so 0 and -3 become 1, 1000 becomes 365 and 17 passes through.
    for (const auto& [amount, loaded] : {Case{0, 1}, Case{1000, 365}, Case{-3, 1}, Case{17, 17}}) {
        // Neither "daily" nor "year" is accepted, so frequency falls back to monthly and unit to
        // week, the same values as with empty defaults.
        defaults->set(Store::frequencyKey, "daily");
        defaults->set(Store::unitKey, "year");
        defaults->set(Store::amountKey, amount);
        auto store = load();
        EXPECT_EQ(store->frequency(), ScheduledCleaningFrequency::monthly);
        EXPECT_EQ(store->customIntervalUnit(), CustomCleaningIntervalUnit::week);
        EXPECT_EQ(store->customIntervalAmount(), loaded) << amount;
        EXPECT_EQ(defaults->integer(Store::amountKey), amount.get<long long>()) << "loading rewrites nothing";
    }
}

TEST_F(PreferenceStoreTest, AnAssignedAmountIsClampedInThePropertyAndTheDefaults) {
    auto store = load();
    store->setCustomIntervalAmount(-5);
    EXPECT_EQ(store->customIntervalAmount(), 1);
    EXPECT_EQ(defaults->integer(Store::amountKey), 1);
    // 366 is one past the upper bound, so both the property and the stored value must stop at 365.
    store->setCustomIntervalAmount(366);
    EXPECT_EQ(store->customIntervalAmount(), 365);
    EXPECT_EQ(defaults->integer(Store::amountKey), 365);
}

TEST_F(PreferenceStoreTest, TheRepeatIntervalFollowsTheFrequencyOrTheCustomAmountAndUnit) {
    auto store = load();
    store->setFrequency(ScheduledCleaningFrequency::custom);
    store->setCustomIntervalAmount(3);
    store->setCustomIntervalUnit(CustomCleaningIntervalUnit::month);
    // Three months of 30 days are 3 * 2592000 = 7776000 seconds, the same length as the quarterly
    // interval further down.
    EXPECT_EQ(store->effectiveRepeatIntervalSeconds(), 7776000);
    store->setCustomIntervalAmount(2);
    store->setCustomIntervalUnit(CustomCleaningIntervalUnit::week);
    EXPECT_EQ(store->effectiveRepeatIntervalSeconds(), 2 * 604800);
    store->setFrequency(ScheduledCleaningFrequency::quarterly);
    EXPECT_EQ(store->effectiveRepeatIntervalSeconds(), 7776000);
    // Leaving the custom frequency keeps the custom amount, so switching back later finds it
    // again.
    EXPECT_EQ(store->customIntervalAmount(), 2);
    store->setFrequency(ScheduledCleaningFrequency::weekly);
    EXPECT_EQ(store->effectiveRepeatIntervalSeconds(), 604800);

    auto reloaded = load();
    EXPECT_EQ(reloaded->frequency(), ScheduledCleaningFrequency::weekly);
    EXPECT_EQ(reloaded->customIntervalUnit(), CustomCleaningIntervalUnit::week);
}

TEST_F(PreferenceStoreTest, EachSetterAnnouncesOnceAfterWritingAndRestartingAnnouncesNothing) {
    auto store = load();
    QSignalSpy changes(store.get(), &Store::scheduledCleaningPrefsChanged);
    std::vector<std::string> seenOnReceipt;
    // The lambda runs inside the emit and reads the defaults at that moment, so it sees the new
    // value only if the setter wrote before it signalled. Entry 1 belongs to setFrequency, the
    // second setter called.
    QObject::connect(store.get(), &Store::scheduledCleaningPrefsChanged,
                     [&] { seenOnReceipt.push_back(defaults->stringValue(Store::frequencyKey).value_or("?")); });
    store->setIsEnabled(true);
    store->setFrequency(ScheduledCleaningFrequency::quarterly);
    store->setCustomIntervalAmount(4);
    store->setCustomIntervalUnit(CustomCleaningIntervalUnit::day);
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(seenOnReceipt[1], "quarterly");
    store->restartSchedule(clock->now());
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(PreferenceStoreTest, SwitchingOnStartsTheScheduleNowAndOnlyThen) {
    auto store = load();
    const Date switchedOn = clock->now();
    store->setIsEnabled(true);
    EXPECT_EQ(store->enabledAt(), switchedOn);

    // The clock has to move here, or a start time that was wrongly rewritten would equal the old
    // one.
    clock->advance(std::chrono::hours(5));
    store->setIsEnabled(true);
    EXPECT_EQ(store->enabledAt(), switchedOn) << "already on: the schedule keeps counting";
    store->setIsEnabled(false);
    EXPECT_EQ(store->enabledAt(), switchedOn);
    store->setIsEnabled(true);
    EXPECT_EQ(store->enabledAt(), clock->now());
    EXPECT_TRUE(load()->isEnabled());
}

TEST_F(PreferenceStoreTest, AStartTimeThatIsNoDateReadsAsNone) {
    auto store = load();
    defaults->set(Store::enabledAtKey, "not a date");
    EXPECT_FALSE(store->enabledAt());
    // Thirty hours back differs from the clock's time, so the check shows that restartSchedule
    // stores the date it is given and that a valid date replaces the unreadable text.
    const Date at = clock->now() - std::chrono::hours(30);
    store->restartSchedule(at);
    EXPECT_EQ(store->enabledAt(), at);
}

}  // namespace
}  // namespace vantorel
