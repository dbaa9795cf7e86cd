#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Models/InstalledApps.h"
#include "Platform/Clock.h"
#include "Platform/RunningApps.h"
#include "Platform/Volumes.h"
#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/Apps/AppFolders.h"
#include "Utilities/EventStream.h"

namespace vantorel {

// What the file system knows of a bundle in place of the platform's
// metadata index: no stored size (the inventory measures bundles itself)
// and, for the last use, the access time of the app's executable when its
// volume records access times. A folder's access time says nothing of use,
// so it is never read.
namespace InstalledAppBundleSizing {
std::optional<int64_t> logicalSize(const std::filesystem::path& bundle);
std::optional<Date> lastOpened(const std::filesystem::path& bundle, const nlohmann::json& info);
// The same with the mount table already read (none: no table).
std::optional<Date> lastOpened(const std::filesystem::path& bundle, const nlohmann::json& info,
                               const std::optional<std::vector<Volumes::Mount>>& mounts);
}  // namespace InstalledAppBundleSizing

// Lists the applications installed in the application folders, one record
// at a time as each is complete, and answers which bundles exist, how an
// app's name is chosen and which protected apps are present. Immutable;
// safe to share between threads.
class AppUninstallScanner {
public:
    // One app bundle found on disk.
    struct DiscoveredApp {
        std::string name;
        std::filesystem::path bundleURL;  // as the walk returned it
        std::optional<std::string> bundleID;

        bool operator==(const DiscoveredApp&) const = default;
    };

    AppUninstallScanner(AppFolders::Places places, const AppDotFolderCatalog& catalog,
                        std::vector<std::filesystem::path> homebrewPrefixes,
                        std::shared_ptr<const RunningApps> runningApps = RunningApps::shared());

    const AppFolders::Places& places() const { return places_; }
    const AppDotFolderCatalog& catalog() const { return catalog_; }
    const std::vector<std::filesystem::path>& homebrewPrefixes() const { return homebrewPrefixes_; }

    // The installed apps, streamed from a thread of their own: the running
    // set and the casks are read once at the start; dropping the stream
    // stops the scan before the next app.
    EventStream<InstalledApp> installedAppsStream() const;

    // "/System/Applications" and the cryptex's applications folder.
    static std::vector<std::filesystem::path> systemAppRoots();
    // Every bundle of the application roots, in root then walk order, each
    // standardized path once (the first root holding it wins).
    static std::vector<std::filesystem::path> discoverAppBundleURLs(const AppFolders::Places& places);
    static std::vector<std::filesystem::path> discoverAppBundleURLs(const std::vector<std::filesystem::path>& roots,
                                                                    const std::filesystem::path& home);
    // What the platform's application registry lists: the bundles above,
    // then the system's apps, each standardized path once.
    static std::vector<std::filesystem::path> registryBundles(const AppFolders::Places& places);
    // The bundles above, less protected apps, with names and identifiers.
    static std::vector<DiscoveredApp> discoverInstalledApps(const AppFolders::Places& places);
    // "CFBundleDisplayName", else "CFBundleName", else the file name
    // without its extension.
    static std::string displayName(const std::filesystem::path& bundle, const nlohmann::json& info);
    // The system's apps (first root first), then the protected apps of the
    // application roots; they always stay when others are uninstalled.
    static std::vector<InstalledApp> protectedApps(const std::vector<std::filesystem::path>& systemRoots,
                                                   const AppFolders::Places& places);
    // None on the home folder's volume; else the volume's name, when known.
    static std::optional<std::string> driveName(const std::filesystem::path& bundle, const std::filesystem::path& home);
    static std::optional<std::string> driveName(const std::filesystem::path& bundle, const std::filesystem::path& home,
                                                const std::optional<std::vector<Volumes::Mount>>& mounts);

private:
    void runInstalledAppsScan(EventStream<InstalledApp>::Sink& sink) const;

    AppFolders::Places places_;
    AppDotFolderCatalog catalog_;
    std::vector<std::filesystem::path> homebrewPrefixes_;
    std::shared_ptr<const RunningApps> runningApps_;
};

}  // namespace vantorel
