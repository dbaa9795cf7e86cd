#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/LargeFile.h"
#include "Platform/Clock.h"
#include "Services/LargeFiles/AIModelScanPolicy.h"
#include "Services/Verdicts/ScanExclusions.h"
#include "Utilities/EventStream.h"

namespace vantorel {

// Walks the home folders, iCloud Drive and the virtual-machine folders for
// large, unused files and bundles: one `File` event per row, then one
// `Finished` event with the summary. Walks run one after another on the
// stream's own thread; cancelling or dropping the stream ends the run before
// its next entry, without a summary.
class LargeFileScanner {
public:
    // What a scan is given. Everything after the two thresholds may be left
    // out: the home's six scan roots, iCloud Drive and the two
    // virtual-machine folders, this machine's apps and exclusions, now.
    struct Options {
        int64_t minBytes = 0;
        int staleDays = 0;  // 0 or less: any time
        // Giving `roots` alone turns the iCloud Drive and virtual-machine
        // walks off unless they are given too.
        std::optional<std::vector<std::filesystem::path>> roots;
        std::optional<std::vector<std::filesystem::path>> virtualMachineRoots;
        std::optional<std::vector<std::filesystem::path>> iCloudDriveRoots;
        std::optional<std::set<VirtualMachineApp>> installedApps;
        std::function<bool(const std::string& bundleID)> isAppRunning;
        std::optional<std::filesystem::path> home;
        std::optional<ScanExclusions> exclusions;
        std::function<bool(const std::filesystem::path&)> isExcluded;
        std::optional<Date> now;
        std::optional<AIModelScanPolicy::Environment> environment;
        std::optional<std::filesystem::path> volumes;
        std::function<bool(const std::filesystem::path&)> isLocalDisk;
        // As openat(2) for a folder: a descriptor, or -1 with errno set; a
        // test makes a root unreadable through it.
        std::function<int(int folder, const char* name)> openFolder;
        // Told, once the walks have ended, the app bundles they passed
        // (never entered): an app kept in Downloads or on the Desktop is an
        // installed app. None: remembered with the apps outside the
        // application folders.
        std::function<void(const std::vector<std::filesystem::path>& appBundles)> appBundlesFound;
    };

    static EventStream<LargeFileScanEvent> scanEvents(Options options);
    EventStream<LargeFileScanEvent> scanEvents(int64_t minBytes, int staleDays) const;

    // The virtual-machine applications installed on this machine.
    static std::set<VirtualMachineApp> installedVirtualMachineApps();
    // "It links to ~/…, which Large Files doesn't scan."
    static std::string unwalkedLinkReason(const std::filesystem::path& root, const std::filesystem::path& home);
    // Whole days of the local calendar from `lastUsed` to `now` reach
    // `staleDays` (always, for 0 or less).
    static bool passesStaleFilter(Date lastUsed, int staleDays, Date now);
};

}  // namespace vantorel
