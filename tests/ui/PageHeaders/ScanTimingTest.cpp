/*
 * Checks the text that times a scan: elapsed time at first, then a countdown once a complete run
 * has left a duration to compare with. The timing object holds the start and the previous duration
 * and is told the time on every call, so a manual clock decides each result. The label model adds
 * an identity per step and a timer that refreshes the text.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Views/PageHeaders/ScanTiming.h"
#include "Views/PageHeaders/ScanTimingLabelModel.h"
#include "support/ManualClock.h"

namespace vantorel::PageHeaders {
namespace {

using fixtures::ManualClock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Fractions round up, so 59.2 becomes 60 seconds, or 1:00, and 0.001 becomes 0:01. Negative values
// stop at zero. Minutes run past 60: 3725 = 62 × 60 + 5.
TEST(ScanTimingTest, DurationsRoundUpToWholeSecondsWithoutWrappingHours) {
    const std::pair<double, const char*> cases[] = {
        {59.2, "1:00"}, {0, "0:00"}, {3725, "62:05"}, {0.001, "0:01"}, {-3, "0:00"}, {600, "10:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(durationText(seconds), text) << seconds;
}

class ScanTimingClockTest : public ::testing::Test {
protected:
    // Advances the clock before reading it, so successive calls in a test add up.
    std::string textAfter(milliseconds elapsed, bool scanning = true, bool complete = false) {
        clock.advance(elapsed);
        return timing.text(scanning, complete, clock.now());
    }
    // Plays one whole scan. `complete` matters only at the end, where it decides whether the
    // duration is kept.
    void run(milliseconds duration, bool complete) {
        timing.scanningChanged(true, false, clock.now());
        clock.advance(duration);
        timing.scanningChanged(false, complete, clock.now());
    }

    ManualClock clock;
    ScanTiming timing;
};

TEST_F(ScanTimingClockTest, AFirstScanCountsUp) {
    timing.scanningChanged(true, false, clock.now());
    EXPECT_EQ(timing.text(true, false, clock.now()), "0:00 elapsed");
    EXPECT_EQ(textAfter(milliseconds(59'200)), "1:00 elapsed");
}

TEST_F(ScanTimingClockTest, AScanAfterACompleteOneCountsDownThenUp) {
    run(seconds(120), true);
    EXPECT_EQ(timing.text(false, true, clock.now()), "100% complete");

    // After 30 of 120 seconds, 90 are left. The next call brings the total to 130, past the
    // previous duration, so the text counts up again.
    timing.scanningChanged(true, false, clock.now());
    EXPECT_EQ(textAfter(seconds(30)), "About 1:30 left");
    EXPECT_EQ(textAfter(seconds(100)), "2:10 elapsed");
}

TEST_F(ScanTimingClockTest, ACancelledScanKeepsThePreviousDuration) {
    run(seconds(120), true);
    // The cancelled run of 10 seconds must not replace the 120. The next scan therefore shows 1:40
    // left after 20 seconds.
    run(seconds(10), false);
    EXPECT_EQ(timing.previousDuration(), 120.0);
    EXPECT_EQ(timing.text(false, false, clock.now()), "");

    timing.scanningChanged(true, false, clock.now());
    EXPECT_EQ(textAfter(seconds(20)), "About 1:40 left");
}

TEST_F(ScanTimingClockTest, ALabelAppearingDuringAScanCountsFromItsAppearance) {
    // The scan's real start is unknown here, so the moment of appearing serves as the start.
    timing.appear(true, clock.now());
    EXPECT_EQ(textAfter(seconds(5)), "0:05 elapsed");
}

TEST(ScanTimingLabelModelTest, EachIdentityKeepsItsOwnDurations) {
    auto clock = std::make_shared<ManualClock>();
    ScanTimingLabelModel label;
    label.setClock(clock);
    label.appear();
    label.update("largeFiles", true, false);
    clock->advance(seconds(90));
    label.update("largeFiles", false, true);
    EXPECT_TRUE(label.showsCompletion());

    // If the 90 seconds of the other identity carried over, this would read as a countdown from
    // 1:30.
    label.update("apps", true, false);
    clock->advance(seconds(10));
    EXPECT_EQ(label.text(), "0:10 elapsed") << "a new step starts without the other step's duration";

    QSignalSpy ticks(&label, &ScanTimingLabelModel::textChanged);
    // The refresh timer runs on real time, while the manual clock stands still.
    EXPECT_TRUE(ticks.wait(1500)) << "a running label refreshes once a second";
}

TEST(ScanTimingLabelModelTest, AScanEndingCompleteInOneRedrawRemembersItsDuration) {
    auto clock = std::make_shared<ManualClock>();
    ScanTimingLabelModel label;
    label.setClock(clock);
    // The update comes before the appearance here, the reverse of the test above, and the duration
    // must still be kept.
    label.update("cachesAndDevTools", true, false);
    label.appear();
    clock->advance(seconds(60));
    label.update("cachesAndDevTools", false, true);
    EXPECT_EQ(label.timing().previousDuration(), 60.0);
}

}  // namespace
}  // namespace vantorel::PageHeaders
