/*
 * Covers the buffers that gather scan events and the timing that decides when they are published.
 * A buffer keeps one entry per key, so repeated events replace each other and do not raise its
 * count; taking a snapshot hands over the entries and leaves the buffer empty. The timing looks at
 * a count, at the last flush and at whether a flush is already scheduled.
 */
#include <gtest/gtest.h>

#include "Services/Scan/ScanCoalesceBuffers.h"

namespace vantorel {
namespace {

struct TimingCase {
    const char* name;
    std::size_t eventCount;
    bool scheduled;
    std::optional<double> lastFlushAt;
    double now;
    FlushTiming::Kind kind;
    double delay;
};

TEST(FlushTiming, DecidesWhenPendingEventsPublish) {
    // The wait is 140 ms less the time since the last flush: from 9.95 to 10.0 is 50 ms, which
    // leaves 90 ms. After 500 ms nothing is left, and the answer is still scheduleAfter, with a
    // delay of zero. A count of 100 is tested before the scheduled flag, so it flushes in either
    // case.
    const TimingCase cases[] = {
        {"hundredth key flushes at once", 100, false, std::nullopt, 10.0, FlushTiming::Kind::flushNow, 0},
        {"hundredth key flushes even when scheduled", 100, true, 9.9, 10.0, FlushTiming::Kind::flushNow, 0},
        {"99 keys schedule a flush", 99, false, std::nullopt, 10.0, FlushTiming::Kind::scheduleAfter, 0.140},
        {"first event of a run waits 140 ms", 1, false, std::nullopt, 10.0, FlushTiming::Kind::scheduleAfter, 0.140},
        {"a scheduled flush takes the event along", 5, true, std::nullopt, 10.0, FlushTiming::Kind::alreadyScheduled,
         0},
        {"140 ms after the previous flush", 1, false, 9.95, 10.0, FlushTiming::Kind::scheduleAfter, 0.090},
        {"500 ms after the last flush publishes now", 1, false, 9.5, 10.0, FlushTiming::Kind::scheduleAfter, 0},
    };
    for (const auto& c : cases) {
        FlushTiming timing{c.lastFlushAt, c.scheduled};
        const auto decision = timing.decide(c.eventCount, c.now);
        EXPECT_EQ(decision.kind, c.kind) << c.name;
        // Compared with a tolerance because 0.140 - (10.0 - 9.95) is not exact in floating point.
        EXPECT_NEAR(decision.delay, c.delay, 1e-9) << c.name;
    }
}

TEST(CacheScanCoalesceBuffers, CountsDistinctPathsAndKeepsTheLatestSize) {
    CacheScanCoalesceBuffers buffers;
    // 300 events for one path leave one entry holding the last size, 300. With b that makes two.
    for (int i = 1; i <= 300; ++i) buffers.ingestSize("/h/Library/Caches/a", i, Date{});
    buffers.ingestSize("/h/Library/Caches/b", 7, Date{});
    EXPECT_EQ(buffers.eventCount(), 2u);
    const auto snapshot = buffers.takeSnapshot();
    EXPECT_EQ(snapshot.sizes.at("/h/Library/Caches/a").sizeBytes, 300);
    EXPECT_EQ(buffers.eventCount(), 0u);
}

TEST(DeveloperScanCoalesceBuffers, ALaterEventForTheSameKeyReplacesTheEarlier) {
    DeveloperScanCoalesceBuffers buffers;
    buffers.ingestSimulatorSize("A", 1);
    buffers.ingestSimulatorSize("A", 2);
    buffers.ingestDevToolSize("dev:x", {}, 5, Date{});
    // The kinds are counted together: one simulator, whose second size replaced the first, and one
    // tool.
    EXPECT_EQ(buffers.eventCount(), 2u);
    const auto snapshot = buffers.takeSnapshot();
    EXPECT_EQ(snapshot.simulatorSizes.at("A"), 2);
    EXPECT_TRUE(buffers.takeSnapshot().isEmpty());
}

TEST(ProjectGroupCoalesceBuffers, KeysGroupsByTheirRootFolder) {
    ProjectGroupCoalesceBuffers buffers;
    buffers.ingest(ProjectGroup{"a", "/p/a", {}, {}});
    buffers.ingest(ProjectGroup{"a again", "/p/a", {}, {}});
    const auto groups = buffers.takeSnapshot();
    ASSERT_EQ(groups.size(), 1u);
    // Both groups share the root /p/a, so they are one entry despite their different names, and
    // the later one stays.
    EXPECT_EQ(groups[0].displayName, "a again");
}

}  // namespace
}  // namespace vantorel
