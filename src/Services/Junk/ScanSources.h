#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "Models/CacheItem.h"
#include "Models/CommandLineTools.h"
#include "Models/DeveloperFindings.h"
#include "Models/EverythingElse.h"
#include "Models/GitWorktreeStatus.h"
#include "Models/LargeFile.h"
#include "Models/ScanAccess.h"
#include "Models/ScanQueue.h"
#include "Utilities/EventStream.h"
#include "Utilities/PermissionChecker.h"

namespace vantorel {

// The events of the general junk scan: a finding, then the measured size
// of one of its folders (matched against each location's standardized path).
namespace CacheScanEvents {
struct Found { CacheItem item; bool operator==(const Found&) const = default; };
struct SizeResolved {
    std::string path;
    int64_t sizeBytes = 0;
    Date lastModified{};
    bool operator==(const SizeResolved&) const = default;
};
}  // namespace CacheScanEvents

using CacheScanEvent = std::variant<CacheScanEvents::Found, CacheScanEvents::SizeResolved>;

// The closures through which the store reaches every scanner, so that other
// sources can stand in for the real ones. Each stream source starts a new,
// independent stream per call that ends when its scanner has finished; the
// caller may drop it at any time. The two single-answer sources block the
// calling thread and are run off the main thread by the store.
struct ScanSources {
    std::function<bool()> fullDiskAccess;
    std::function<EventStream<CacheScanEvent>(ScanAccess)> general;
    std::function<EventStream<DeveloperScanEvent>(ScanAccess)> developer;
    std::function<EventStream<DeveloperScanEvent>(ScanAccess)> projects;
    std::function<EventStream<LargeFileScanEvent>(int64_t minimumBytes, int staleDays)> largeFiles;
    std::function<EventStream<LargeFile>(int64_t minimumBytes, int staleDays, ScanAccess, AIModelScanPass)> aiModels;
    // When present, the scan queue hands it the steps `largeFiles`, `apps`
    // and `leftovers` and waits for it instead of running its own scans.
    std::optional<std::function<void(ScanStep, bool forced, std::stop_token)>> fullAccessStep;
    std::function<EventStream<EverythingElseMeasureEvent>(ScanAccess)> everythingElse;
    std::function<CommandLineToolScanResult(std::stop_token)> commandLineTools;
    std::function<std::map<std::string, GitWorktreeStatus>(const std::vector<std::filesystem::path>&,
                                                           std::stop_token)>
        gitStatuses;

    // The sources of this machine. Full Disk Access is the platform's probe;
    // the scanners are wired in as they are built, and until then their
    // streams end at once without an event.
    static ScanSources live() {
        return ScanSources{
            [] { return PermissionChecker().hasFullDiskAccess(); },
            [](ScanAccess) { return EventStream<CacheScanEvent>::empty(); },
            [](ScanAccess) { return EventStream<DeveloperScanEvent>::empty(); },
            [](ScanAccess) { return EventStream<DeveloperScanEvent>::empty(); },
            [](int64_t, int) { return EventStream<LargeFileScanEvent>::empty(); },
            [](int64_t, int, ScanAccess, AIModelScanPass) { return EventStream<LargeFile>::empty(); },
            std::nullopt,
            [](ScanAccess) { return EventStream<EverythingElseMeasureEvent>::empty(); },
            [](std::stop_token) { return CommandLineToolScanResult{}; },
            [](const std::vector<std::filesystem::path>&, std::stop_token) {
                return std::map<std::string, GitWorktreeStatus>{};
            },
        };
    }
};

}  // namespace vantorel
