/*
 * Connects each scan source to the scanner that answers it. The cache scanner and developer
 * scanner are captured as shared pointers, so the closures keep them alive, and both developer
 * streams come from the same DevScanner. The other scanners are created inside each call.
 */
#include "Services/Junk/ScanSources.h"

#include "Services/CommandLineTools/Scan/CommandLineToolScanner.h"
#include "Services/EverythingElse/EverythingElseMeasurer.h"
#include "Services/LargeFiles/Scan/AIModelScanner.h"
#include "Services/LargeFiles/Scan/LargeFileScanner.h"
#include "Utilities/PermissionChecker.h"

namespace vantorel {

ScanSources ScanSources::live(std::shared_ptr<CacheScanner> cacheScanner, std::shared_ptr<DevScanner> devScanner) {
    // The initializers are matched by position and must keep the field order of ScanSources.
    // `developer` and `projects` have the same type, so swapping them would still compile.
    return ScanSources{
        [] { return PermissionChecker().hasFullDiskAccess(); },
        [cacheScanner](ScanAccess access) { return cacheScanner->scanGeneralStream(access); },
        [devScanner](ScanAccess access) { return devScanner->scanDevToolsStream(access); },
        [devScanner](ScanAccess access) { return devScanner->discoverProjectsStream(access); },
        [](int64_t minBytes, int staleDays) { return LargeFileScanner().scanEvents(minBytes, staleDays); },
        [](int64_t minBytes, int staleDays, ScanAccess access, AIModelScanPass pass) {
            return AIModelScanner().scanStream(minBytes, staleDays, access, pass);
        },
        std::nullopt,
        [](ScanAccess access) { return EverythingElseMeasurer().measureStream(access); },
        [](std::stop_token stop) { return CommandLineToolScanner().scan(stop); },
        [](const std::vector<std::filesystem::path>&, std::stop_token) {
            return std::map<std::string, GitWorktreeStatus>{};
        },
    };
}

}  // namespace vantorel
