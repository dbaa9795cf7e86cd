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

#include "Models/CommandLineTools.h"
#include "Models/DeveloperFindings.h"
#include "Models/EverythingElse.h"
#include "Models/GitWorktreeStatus.h"
#include "Models/LargeFile.h"
#include "Models/ScanAccess.h"
#include "Models/ScanQueue.h"
#include "Services/Junk/CacheScanEvent.h"
#include "Services/Developer/DevScanner.h"
#include "Services/Junk/CacheScanner.h"
#include "Utilities/EventStream.h"

namespace vantorel {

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
    std::function<std::map<std::string, GitWorktreeStatus>(const std::vector<std::filesystem::path>&, std::stop_token)>
        gitStatuses;

    // The sources of this machine, over the given scanners. Full Disk Access
    // is the platform's probe, asked afresh on every call; large files come
    // from the large-file scanner. Git worktree status is left empty here:
    // the store puts its one shared git checker in its place. The
    // everything-else measurement is the disk map's measurer over the
    // user's home.
    static ScanSources live(std::shared_ptr<CacheScanner> cacheScanner = CacheScanner::make(),
                            std::shared_ptr<DevScanner> devScanner = DevScanner::make());
};

}  // namespace vantorel
