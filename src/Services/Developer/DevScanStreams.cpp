/*
 * Runs the two scans behind the developer streams. The tool scan builds placeholder rows from the
 * catalog and the leftover sources, sends them, then measures sizes and runs the simulator and
 * runtime children side by side, with one sink and one device listing between them. The project
 * scan walks for roots and passes each group to its stream through a callback. A stream body locks
 * its weak pointer first and does nothing if the scanner is gone. Cancellation travels through the
 * sink and its stop token.
 */
#include <thread>

#include "Platform/PlatformRoots.h"
#include "Services/Developer/DevScanner.h"
#include "Services/Developer/DevToolsStaleness.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Services/Simulators/SimulatorDevices.h"
#include "Services/Simulators/SimulatorRuntimeDiscovery.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/AppSupportFolder.h"

// The two developer streams and the placeholder rows of the developer-tool
// scan.
namespace vantorel {

namespace fs = std::filesystem;

namespace {

// Used by the projects stream alone; a direct caller of discoverProjects passes its own depth.
constexpr int streamDepth = 4;

// Looks at the entry itself without following a link, so a symbolic link whose target is gone
// still counts as existing. The error_code overload keeps a failed look-up from throwing.
bool existsOnDisk(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Without full access the readability check comes first, so a path it refuses never reaches the
// disk look-up below.
bool isKept(const fs::path& path, ScanAccess access, const fs::path& home) {
    if (access != ScanAccess::full && !ProtectedLocations::readablePath(path.string(), home)) return false;
    if (!existsOnDisk(path)) return false;
    if (!DeletionSafetyPolicy::isOfferedForCleanup(path)) return false;
    return !ExcludedPathsStore::isExcluded(path);
}

}  // namespace

// Leaves the device listing factory, clock and defaults empty; the code that uses them falls back
// to the live ones. The home folder is read inside the callables, at scan time and not when the
// dependencies are built.
DevScanner::Dependencies DevScanner::liveDependencies() {
    Dependencies live;
    live.leftoverSources = liveLeftoverSources();
    live.simulators = [](ScanAccess access, Date now, DeviceListingOnce& deviceListing, Sink& sink) {
        SimulatorDevices::scan(access, deviceListing, PlatformRoots::current().home, now, sink);
    };
    live.runtimes = [](ScanAccess, Date now, DeviceListingOnce& deviceListing, Sink& sink) {
        SimulatorRuntimeDiscovery::scan(deviceListing, PlatformRoots::current().home, now, sink);
    };
    return live;
}

// The streams rely on weak_from_this, which needs a shared_ptr owner. A scanner created any other
// way would hand them an empty pointer, and they would end without an event.
std::shared_ptr<DevScanner> DevScanner::make(Dependencies dependencies) {
    return std::make_shared<DevScanner>(std::move(dependencies));
}

Date DevScanner::now() const {
    return (dependencies_.clock ? dependencies_.clock : Clock::shared())->now();
}

EventStream<DeveloperScanEvent> DevScanner::scanDevToolsStream(ScanAccess access) {
    return EventStream<DeveloperScanEvent>::make([weak = weak_from_this(), access](Sink& sink) {
        // The locked pointer lives until the call returns, so the scanner cannot be destroyed in
        // the middle of a scan.
        if (const auto scanner = weak.lock()) scanner->runDeveloperScan(access, sink);
    });
}

EventStream<DeveloperScanEvent> DevScanner::discoverProjectsStream(ScanAccess access) {
    return EventStream<DeveloperScanEvent>::make([weak = weak_from_this(), access](Sink& sink) {
        const auto scanner = weak.lock();
        if (!scanner) return;
        // The returned groups are dropped because the callback has already sent them. The result
        // of send is not looked at here; the stop token is what ends the work early.
        scanner->discoverProjects(
            access, streamDepth, std::nullopt, PlatformRoots::current().home,
            [&sink](const ProjectGroup& group) { sink.send(DeveloperScanEvents::ProjectGroupFound{group}); }, {},
            sink.stopToken());
    });
}

void DevScanner::runDeveloperScan(ScanAccess access, Sink& sink) const {
    const auto placeholders = scanGlobalCachePlaceholders(access);
    // Every row is announced before anything is measured, so the list fills
    // at once and no other event comes before a row.
    for (const auto& row : placeholders.rows)
        if (sink.isCancelled() || !sink.send(DeveloperScanEvents::DevToolFound{row})) return;

    // One listing and one date serve both children, so they judge age against the same moment.
    const auto deviceListing = dependencies_.deviceListing ? dependencies_.deviceListing() : DeviceListingOnce::live();
    const auto date = now();
    // Both threads capture locals by reference. A jthread joins in its destructor and locals are
    // destroyed in reverse order, so these must stay declared after the placeholders, the listing
    // and the date. The runtimes scan uses the calling thread, and the function returns only when
    // all three are done.
    std::jthread sizes([&] { runDevToolSizeJobs(placeholders.jobs, sink); });
    std::jthread simulators([&] {
        if (dependencies_.simulators && !sink.isCancelled())
            dependencies_.simulators(access, date, *deviceListing, sink);
    });
    if (dependencies_.runtimes && !sink.isCancelled()) dependencies_.runtimes(access, date, *deviceListing, sink);
}

DevScanner::Placeholders DevScanner::scanGlobalCachePlaceholders(ScanAccess access) const {
    const auto home = PlatformRoots::current().home;
    auto definitions = globalCacheDefinitions();
    const auto date = now();
    for (const auto& source : dependencies_.leftoverSources) {
        if (source.needsFullAccess && access != ScanAccess::full) continue;
        if (!source.definitions) continue;
        for (auto& definition : source.definitions(home, access, date)) definitions.push_back(std::move(definition));
    }
    std::vector<DevTool> rows;
    for (const auto& definition : definitions) {
        // Kept paths stay in definition order, which matters because placeholderRow takes the
        // first one as the path an override is looked up under.
        std::vector<fs::path> kept;
        for (const auto& path : definition.paths)
            if (isKept(path, access, home)) kept.push_back(path);
        if (!kept.empty()) rows.push_back(placeholderRow(definition.label, kept));
    }
    Placeholders result;
    result.rows = groupDevToolsByDefinitionKey(rows);
    // Jobs are made from the merged rows, not the raw ones, so each size event carries the ID of a
    // row that was announced.
    for (const auto& row : result.rows) result.jobs.push_back({row.id, row.toolName, row.paths});
    return result;
}

DevScanner::ProjectListingFilter DevScanner::listingFilter() const {
    // Read at each call, so a changed staleness setting applies from the next discovery. The
    // folder set is built once here and shared by all projects of that discovery.
    const auto defaults = dependencies_.defaults ? dependencies_.defaults : standardUserDefaults();
    return {DevToolsStalenessOption::currentThresholdDays(*defaults), now(),
            ProjectActivityPolicy::LiveContext::current(), 20000,
            std::make_shared<const NonProjectFolders>(PlatformRoots::current().home)};
}

std::vector<ProjectGroup> DevScanner::discoverProjects(ScanAccess access, int maxDepth,
                                                       const std::optional<std::vector<fs::path>>& roots,
                                                       const fs::path& home, const GroupCallback& onGroup,
                                                       const DirectoryCallback& onDirectory,
                                                       std::stop_token stop) const {
    // A list that is given but empty is used as it is; only a missing one falls back to the usual
    // search roots.
    const auto found =
        findProjectRoots(roots ? *roots : projectSearchRoots(home), home, access, maxDepth, onDirectory, stop);
    if (stop.stop_requested()) return {};
    return buildProjectGroups(found.roots, access, listingFilter(), onGroup, stop).groups;
}

}  // namespace vantorel
