/*
 * Decides when pending scan events are flushed and hands them over as snapshots, leaving each
 * buffer empty for the next ingest.
 */
#include "Services/Scan/ScanCoalesceBuffers.h"

#include <algorithm>
#include <utility>

namespace vantorel {

FlushTiming::Decision FlushTiming::decide(std::size_t eventCount, double now) const {
    if (eventCount >= flushThreshold) return {Kind::flushNow};
    if (isScheduled) return {Kind::alreadyScheduled};
    // With the last flush at 10.00 s, a call at 10.05 waits 0.09 s and one at 10.20 waits 0; with
    // no earlier flush the wait is the full interval.
    const double due = lastFlushAt.value_or(now) + flushInterval;
    return {Kind::scheduleAfter, std::max(0.0, due - now)};
}

CacheScanCoalesceBuffers::Snapshot CacheScanCoalesceBuffers::takeSnapshot() {
    Snapshot snapshot{std::move(pendingFound_), std::move(pendingSizeUpdates_)};
    // Keep the found list's storage for the next batch of a long run.
    pendingFound_ = {};
    pendingFound_.reserve(snapshot.found.capacity());
    // A moved-from map is valid but unspecified, so it is emptied explicitly.
    pendingSizeUpdates_.clear();
    return snapshot;
}

DeveloperScanCoalesceBuffers::Snapshot DeveloperScanCoalesceBuffers::takeSnapshot() {
    return std::exchange(pending_, Snapshot{});
}

std::vector<ProjectGroup> ProjectGroupCoalesceBuffers::takeSnapshot() {
    std::vector<ProjectGroup> groups;
    groups.reserve(pendingGroups_.size());
    for (auto& [id, group] : pendingGroups_) groups.push_back(std::move(group));
    pendingGroups_.clear();
    return groups;
}

}  // namespace vantorel
