/*
 * Finds command-line tools by two routes, the detection of script-installed folders and the
 * package-manager scan, and returns them as two separate lists with sizes. `scan` hands the
 * object's two fields to the static `run`, which holds the whole sequence: detect, gather folders,
 * measure them once, attach the sizes, sort. The sizes travel in one map keyed by path, which
 * `sizeOf` reads for both groups.
 */
#include "Services/CommandLineTools/Scan/CommandLineToolScanner.h"

#include <algorithm>

#include "Platform/PlatformRoots.h"
#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/CommandLineTools/Scan/CommandLineToolCatalog.h"
#include "Services/CommandLineTools/Scan/CommandLineToolScanPolicy.h"
#include "Services/LargeFiles/AIModelScanPolicy.h"
#include "Utilities/ByteCount.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// The path is standardized to match the map's keys. A folder without an entry counts 0 bytes, so
// its tool stays in the result.
int64_t sizeOf(const FolderSizing::Sizes& sizes, const fs::path& url) {
    const auto found = sizes.find(standardizedPath(url));
    return found == sizes.end() ? 0 : found->second;
}

template <typename Tool>
void largestFirst(std::vector<Tool>& tools) {
    // Stable, so tools of equal size keep the order they were found in, for example several at 0
    // bytes after a stop.
    std::stable_sort(tools.begin(), tools.end(),
                     [](const Tool& a, const Tool& b) { return a.sizeBytes > b.sizeBytes; });
}

}  // namespace

CommandLineToolScanner::CommandLineToolScanner()
    : CommandLineToolScanner(PlatformRoots::current().home,
                             PackageManagerToolScanner::Roots::live(PlatformRoots::current().home)) {}

CommandLineToolScanner::CommandLineToolScanner(fs::path home, PackageManagerToolScanner::Roots managerRoots)
    : home(std::move(home)), managerRoots(std::move(managerRoots)) {}

CommandLineToolScanResult CommandLineToolScanner::scan(std::stop_token stop) const {
    return run(home, managerRoots, std::move(stop));
}

CommandLineToolScanResult CommandLineToolScanner::run(const fs::path& home,
                                                      const PackageManagerToolScanner::Roots& managerRoots,
                                                      std::stop_token stop) {
    const auto installs = CommandLineToolScanPolicy::pairedInstalls(
        home, CommandLineToolCatalog::shared(), AppDotFolderCatalog::shared(), AIModelScanPolicy::processEnvironment());
    // Not const: the loop below adds sizes to these tools and then moves them out.
    auto managed = PackageManagerToolScanner::tools(managerRoots);

    // Every folder of the scan in one batch, so the runs share the work
    // rather than one run per tool.
    std::vector<fs::path> folders;
    for (const auto& install : installs) folders.push_back(install.folder);
    for (const auto& tool : managed) folders.insert(folders.end(), tool.locations.begin(), tool.locations.end());
    const auto sizes = FolderSizing::directorySizes(folders, FolderSizing::Split::adaptive, false, {}, {}, stop);

    CommandLineToolScanResult result;
    for (const auto& install : installs)
        result.standalone.push_back(
            {install, sizeOf(sizes, install.folder), CommandLineToolScanPolicy::settingsFiles(install.folder)});
    for (auto& tool : managed) {
        // A tool may own several folders: locations of 300 and 200 bytes add 500 to its size.
        for (const auto& location : tool.locations)
            tool.sizeBytes = ByteCount::sum(tool.sizeBytes, sizeOf(sizes, location));
        // The move comes last because the loop above still reads the tool's locations.
        result.managed.push_back(std::move(tool));
    }
    largestFirst(result.standalone);
    largestFirst(result.managed);
    return result;
}

}  // namespace vantorel
