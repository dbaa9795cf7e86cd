/*
 * Finds app bundles under the application folders and streams one record for each that the policy
 * does not protect. Discovery is layered: discoverAppBundleURLs walks the roots and drops repeats,
 * discover adds name, identifier and parsed Info.plist, and runInstalledAppsScan fills in the
 * remaining facts before handing over to sendLinuxApps. Running processes, casks and the mount
 * table are read ahead of the loop over the apps, so these bundles are judged against one
 * snapshot. Facts that cannot be learned stay empty instead of stopping the scan.
 */
#include "Services/Apps/AppUninstallScanner.h"

#include <sys/stat.h>

#include <set>

#include "Platform/AppBundleReach.h"
#include "Platform/FileDate.h"
#include "Platform/PlatformRoots.h"
#include "Platform/Volumes.h"
#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/HomebrewCaskCatalog.h"
#include "Services/Apps/LinuxApps.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// A missing key, a value that is not text and an empty text all count as absent, so a caller can
// fall through to its next choice without testing for each case.
std::optional<std::string> nonEmptyString(const nlohmann::json& info, const char* key) {
    if (!info.is_object()) return std::nullopt;
    const auto found = info.find(key);
    if (found == info.end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
    return found->get<std::string>();
}

// A discovered app with its Info.plist, read once for every fact taken from it.
struct Discovered {
    AppUninstallScanner::DiscoveredApp app;
    nlohmann::json info;
};

// Protected apps drop out here, so the scan and discoverInstalledApps both work on a list without
// them; protectedApps applies the same test the other way round. The parsed plist travels with the
// app because lastOpened needs it again later.
std::vector<Discovered> discover(const AppFolders::Places& places) {
    std::vector<Discovered> found;
    for (const auto& bundle : AppUninstallScanner::discoverAppBundleURLs(places)) {
        auto info = AppBundleReach::readInfoPlist(bundle);
        // Other layouts (a wrapped or flat bundle) keep their identifier elsewhere.
        auto identifier = AppBundleReach::bundleIDIn(info);
        // The identifier has to be settled before the next line, since isProtectedApp decides by
        // path and identifier together.
        if (!identifier) identifier = AppBundleReach::bundleID(bundle);
        if (AppUninstallScanPolicy::isProtectedApp(bundle, identifier)) continue;
        auto name = AppUninstallScanner::displayName(bundle, info);
        found.push_back({{std::move(name), bundle, std::move(identifier)}, std::move(info)});
    }
    return found;
}

}  // namespace

namespace InstalledAppBundleSizing {

// The scan turns this none into a size of 0 bytes.
std::optional<int64_t> logicalSize(const fs::path&) {
    return std::nullopt;
}

std::optional<Date> lastOpened(const fs::path& bundle, const nlohmann::json& info) {
    return lastOpened(bundle, info, Volumes::current());
}

// None means that the last use is unknown, not that the app was never opened. Without a mount
// table the check for recorded access times is skipped and the file's time is taken as it stands.
std::optional<Date> lastOpened(const fs::path& bundle, const nlohmann::json& info,
                               const std::optional<std::vector<Volumes::Mount>>& mounts) {
    const auto executable = nonEmptyString(info, "CFBundleExecutable");
    // Only a plain file name of the bundle's own MacOS folder is read.
    if (!executable || executable->find('/') != std::string::npos || *executable == "." || *executable == "..")
        return std::nullopt;
    const fs::path binary = bundle / "Contents/MacOS" / *executable;
    struct stat item {};
    // With lstat a linked executable fails the regular-file test instead of being followed, so the
    // time of a file elsewhere is not reported as this app's last use.
    if (::lstat(binary.c_str(), &item) != 0 || !S_ISREG(item.st_mode)) return std::nullopt;
    // On a volume that does not record access times the stored time does not move when the app is
    // run, so no date is given instead of a misleading one.
    if (mounts)
        if (const auto mount = Volumes::holding(standardizedPath(binary), *mounts); mount && !mount->recordsAccessTimes)
            return std::nullopt;
    return fileDate(item.st_atim);
}

}  // namespace InstalledAppBundleSizing

AppUninstallScanner::AppUninstallScanner(AppFolders::Places places, const AppDotFolderCatalog& catalog,
                                         std::vector<fs::path> homebrewPrefixes,
                                         std::shared_ptr<const RunningApps> runningApps)
    : places_(std::move(places)),
      catalog_(catalog),
      homebrewPrefixes_(std::move(homebrewPrefixes)),
      runningApps_(std::move(runningApps)) {}

std::vector<fs::path> AppUninstallScanner::systemAppRoots() {
    const auto& system = PlatformRoots::current().system;
    return {system / "Applications", system / "Cryptexes/App/System/Applications"};
}

std::vector<fs::path> AppUninstallScanner::discoverAppBundleURLs(const AppFolders::Places& places) {
    return discoverAppBundleURLs(AppUninstallScanPolicy::installedAppRoots(places), places.home);
}

std::vector<fs::path> AppUninstallScanner::discoverAppBundleURLs(const std::vector<fs::path>& roots,
                                                                 const fs::path& home) {
    std::vector<fs::path> bundles;
    // Repeats are judged by standardized path, but the path kept is the one the walk returned. A
    // bundle reachable from two roots therefore appears once, in the spelling and position the
    // earlier root gave it.
    std::set<std::string> taken;
    for (const auto& root : roots) {
        const auto found = AppFolders::appBundleURLs(root, home);
        // A root that yields no listing is passed over, and the remaining roots still count.
        if (!found) continue;
        for (const auto& bundle : *found)
            if (taken.insert(standardizedPath(bundle)).second) bundles.push_back(bundle);
    }
    return bundles;
}

std::vector<fs::path> AppUninstallScanner::registryBundles(const AppFolders::Places& places) {
    auto roots = AppUninstallScanPolicy::installedAppRoots(places);
    // The system roots go last, so a bundle that is also found under an application root keeps its
    // earlier place.
    for (auto& root : systemAppRoots()) roots.push_back(std::move(root));
    return discoverAppBundleURLs(roots, places.home);
}

std::vector<AppUninstallScanner::DiscoveredApp> AppUninstallScanner::discoverInstalledApps(
    const AppFolders::Places& places) {
    std::vector<DiscoveredApp> apps;
    for (auto& found : discover(places)) apps.push_back(std::move(found.app));
    return apps;
}

// An empty name counts as missing: with an empty CFBundleDisplayName and a CFBundleName of "Notes"
// the result is "Notes". With neither, "Tool 2.1.app" gives "Tool 2.1", as only the last extension
// is cut.
std::string AppUninstallScanner::displayName(const fs::path& bundle, const nlohmann::json& info) {
    if (auto name = nonEmptyString(info, "CFBundleDisplayName")) return *name;
    if (auto name = nonEmptyString(info, "CFBundleName")) return *name;
    return bundle.stem().string();
}

std::vector<InstalledApp> AppUninstallScanner::protectedApps(const std::vector<fs::path>& systemRoots,
                                                             const AppFolders::Places& places) {
    std::vector<fs::path> bundles;
    // Everything under the system roots is taken without asking the policy, while the application
    // roots below contribute only what isProtectedApp confirms.
    for (const auto& root : systemRoots)
        if (const auto found = AppBundleReach::appBundleURLs(root))
            bundles.insert(bundles.end(), found->begin(), found->end());
    for (const auto& bundle : discoverAppBundleURLs(places))
        if (AppUninstallScanPolicy::isProtectedApp(bundle, AppBundleReach::bundleID(bundle))) bundles.push_back(bundle);

    std::vector<InstalledApp> apps;
    for (const auto& bundle : bundles) {
        InstalledApp app;
        app.name = displayName(bundle, AppBundleReach::readInfoPlist(bundle));
        app.bundleURL = bundle;
        app.bundleID = AppBundleReach::bundleID(bundle);
        apps.push_back(std::move(app));
    }
    return apps;
}

std::optional<std::string> AppUninstallScanner::driveName(const fs::path& bundle, const fs::path& home) {
    return driveName(bundle, home, Volumes::current());
}

// None has several causes: the bundle shares the home folder's volume, there is no mount table, or
// no mount in it holds the path. A caller cannot tell these apart.
std::optional<std::string> AppUninstallScanner::driveName(const fs::path& bundle, const fs::path& home,
                                                          const std::optional<std::vector<Volumes::Mount>>& mounts) {
    if (AppFolders::isOnHomeVolume(bundle, home)) return std::nullopt;
    if (!mounts) return std::nullopt;
    const auto mount = Volumes::holding(standardizedPath(bundle), *mounts);
    if (!mount) return std::nullopt;
    return Volumes::displayName(*mount);
}

EventStream<InstalledApp> AppUninstallScanner::installedAppsStream() const {
    // The lambda holds its own copy of the scanner, so the scan can go on after the object that
    // started it is gone.
    return EventStream<InstalledApp>::make(
        [scanner = *this](EventStream<InstalledApp>::Sink& sink) { scanner.runInstalledAppsScan(sink); });
}

void AppUninstallScanner::runInstalledAppsScan(EventStream<InstalledApp>::Sink& sink) const {
    const auto discovered = discover(places_);
    std::set<std::string> running;
    // Bundles are matched to processes by identifier, so an app without one is reported as not
    // running, and two copies with the same identifier are both marked when either runs.
    for (const auto& process : runningApps_->processes())
        if (process.bundleIdentifier) running.insert(*process.bundleIdentifier);
    const auto casks = HomebrewCaskCatalog::installedCasks(homebrewPrefixes_);
    const auto mounts = Volumes::current();

    for (const auto& [found, info] : discovered) {
        if (sink.isCancelled()) return;
        InstalledApp app;
        app.name = found.name;
        app.bundleURL = found.bundleURL;
        app.bundleID = found.bundleID;
        app.bundleSizeBytes = InstalledAppBundleSizing::logicalSize(found.bundleURL).value_or(0);
        app.isRunning = found.bundleID && running.count(*found.bundleID) > 0;
        app.lastOpened = InstalledAppBundleSizing::lastOpened(found.bundleURL, info, mounts);
        // The cask table is searched by standardized path, so the walk's spelling of the bundle
        // path must be normalized before the lookup.
        if (const auto cask = casks.find(standardizedPath(found.bundleURL)); cask != casks.end())
            app.homebrewCask = cask->second;
        app.volumeName = driveName(found.bundleURL, places_.home, mounts);
        // A refused send ends the whole scan, including the Linux applications that would follow.
        if (!sink.send(std::move(app))) return;
    }
    sendLinuxApps(sink);
}

void AppUninstallScanner::sendLinuxApps(EventStream<InstalledApp>::Sink& sink) const {
    // The source table describes the current user's roots; a scanner of
    // another home has no Linux applications to list.
    const auto& roots = PlatformRoots::current();
    if (standardizedPath(roots.home) != standardizedPath(places_.home)) return;
    // Linux applications are matched by the path of their executable and not by a bundle
    // identifier, so this set differs from the one in runInstalledAppsScan.
    std::set<std::string> running;
    for (const auto& process : runningApps_->processes())
        if (process.executablePath) running.insert(*process.executablePath);
    for (auto& app : LinuxApps::installedApps(roots)) {
        if (sink.isCancelled()) return;
        // This reference points into app, so it may be used only until app is moved into the sink
        // below. An application without a known program is reported as not running.
        const auto& program = app.linuxInstall->program;
        app.isRunning = program && running.contains(standardizedPath(*program));
        if (!sink.send(std::move(app))) return;
    }
}

}  // namespace vantorel
