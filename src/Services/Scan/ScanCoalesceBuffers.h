#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Models/CacheItem.h"
#include "Models/DeveloperFindings.h"
#include "Platform/Clock.h"

namespace vantorel {

// When a buffer's pending events are published. A burst reaches the lists in
// batches of `flushThreshold` without waiting; a trickle is published no
// later than `flushInterval` after the buffer's previous flush.
struct FlushTiming {
    static constexpr std::size_t flushThreshold = 100;
    static constexpr double flushInterval = 0.140;  // seconds

    // The monotonic instant of the latest flush the scheduling made; none
    // before the first.
    std::optional<double> lastFlushAt;
    // Whether a flush is already scheduled for this buffer.
    bool isScheduled = false;

    enum class Kind { flushNow, alreadyScheduled, scheduleAfter };
    struct Decision {
        Kind kind;
        double delay = 0;  // seconds, for `scheduleAfter`
    };

    // What to do after an ingest that left `eventCount` distinct keys pending.
    Decision decide(std::size_t eventCount, double now) const;
};

// The size and date of one measured folder, as a size event carries them.
struct CacheSizeUpdate {
    int64_t sizeBytes = 0;
    Date lastModified{};
    bool operator==(const CacheSizeUpdate&) const = default;
};
using CacheSizeUpdates = std::map<std::string, CacheSizeUpdate>;

// The general run's pending events: every found row in arrival order, and
// the latest size per path text.
class CacheScanCoalesceBuffers {
public:
    struct Snapshot {
        std::vector<CacheItem> found;
        CacheSizeUpdates sizes;
    };

    void ingestFound(CacheItem item) { pendingFound_.push_back(std::move(item)); }
    void ingestSize(const std::string& path, int64_t sizeBytes, Date lastModified) {
        pendingSizeUpdates_[path] = {sizeBytes, lastModified};
    }
    std::size_t eventCount() const { return pendingFound_.size() + pendingSizeUpdates_.size(); }
    // Hands over the pending events and leaves the buffer empty.
    Snapshot takeSnapshot();

    FlushTiming timing;

private:
    std::vector<CacheItem> pendingFound_;
    CacheSizeUpdates pendingSizeUpdates_;
};

// The latest measured size of a developer tool.
struct DevToolSizeUpdate {
    std::map<std::string, int64_t> pathSizeBytesByPath;
    int64_t sizeBytes = 0;
    Date lastModified{};
    bool operator==(const DevToolSizeUpdate&) const = default;
};

// The developer run's pending events, each kind keyed so that a later event
// for the same key replaces the earlier one.
class DeveloperScanCoalesceBuffers {
public:
    struct Snapshot {
        std::map<std::string, DevTool> tools;
        std::map<std::string, DevToolSizeUpdate> toolSizes;
        std::map<std::string, SimulatorDevice> simulators;
        std::map<std::string, int64_t> simulatorSizes;
        std::map<std::string, SimulatorRuntime> simulatorRuntimes;
        bool isEmpty() const {
            return tools.empty() && toolSizes.empty() && simulators.empty() && simulatorSizes.empty() &&
                   simulatorRuntimes.empty();
        }
    };

    void ingestDevTool(DevTool tool) { pending_.tools[tool.id] = std::move(tool); }
    void ingestDevToolSize(const std::string& id, std::map<std::string, int64_t> pathSizeBytesByPath, int64_t sizeBytes,
                           Date lastModified) {
        pending_.toolSizes[id] = {std::move(pathSizeBytesByPath), sizeBytes, lastModified};
    }
    void ingestSimulator(SimulatorDevice device) { pending_.simulators[device.id] = std::move(device); }
    void ingestSimulatorSize(const std::string& id, int64_t sizeBytes) { pending_.simulatorSizes[id] = sizeBytes; }
    void ingestSimulatorRuntime(SimulatorRuntime runtime) {
        pending_.simulatorRuntimes[runtime.id] = std::move(runtime);
    }
    std::size_t eventCount() const {
        return pending_.tools.size() + pending_.toolSizes.size() + pending_.simulators.size() +
               pending_.simulatorSizes.size() + pending_.simulatorRuntimes.size();
    }
    Snapshot takeSnapshot();

    FlushTiming timing;

private:
    Snapshot pending_;
};

// Project discovery's pending groups, keyed by the text path of their root.
class ProjectGroupCoalesceBuffers {
public:
    void ingest(ProjectGroup group) { pendingGroups_[group.id()] = std::move(group); }
    std::size_t eventCount() const { return pendingGroups_.size(); }
    std::vector<ProjectGroup> takeSnapshot();

    FlushTiming timing;

private:
    std::map<std::string, ProjectGroup> pendingGroups_;
};

}  // namespace vantorel
