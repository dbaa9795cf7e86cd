#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <stop_token>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Models/InstalledApps.h"
#include "Models/UninstallPlans.h"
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

    // One leftover search root as listed: its visible entries in listing
    // order, with an index by lower-cased name that finds one app's entries
    // without looking at every entry (a shared listing serves hundreds of
    // apps). Names live in one buffer and the index holds hashes and
    // positions, so a root of 100,000 entries costs a few allocations, not
    // hundreds of thousands.
    class RootListing {
    public:
        RootListing(const std::filesystem::path& root, const std::vector<std::string>& names,
                    UninstallCategory category);
        // The folder's visible entries; none when it cannot be listed.
        static std::shared_ptr<const RootListing> list(const std::filesystem::path& root, UninstallCategory category);

        std::size_t size() const { return offsets_.size() - 1; }
        std::string_view name(std::size_t index) const;
        std::filesystem::path entry(std::size_t index) const { return root_ / name(index); }
        // The entries the match rules could accept for an identifier and a
        // name (both lower-cased), in listing order; a superset of the
        // matches, never missing one.
        std::vector<uint32_t> candidates(const std::optional<std::string>& identifier, const std::string& name) const;

    private:
        RootListing(std::filesystem::path root, UninstallCategory category);
        void append(std::string_view name);
        void buildIndex();
        std::string_view lowered(std::size_t index) const;
        void appendNamed(std::vector<uint32_t>& into, std::string_view key) const;
        void appendOfGroup(std::vector<uint32_t>& into, std::string_view identifier) const;

        std::filesystem::path root_;
        UninstallCategory category_;
        std::string names_;
        std::string lowered_;               // the names lower-cased, at the same offsets
        std::vector<uint32_t> offsets_{0};  // where each name starts, and the end
        // (hash of a lower-cased key, entry), sorted: one key's entries sit
        // together, in listing order.
        std::vector<std::pair<std::size_t, uint32_t>> byName_;
        std::vector<std::pair<std::size_t, uint32_t>> byGroupIdentifier_;  // group containers only
        std::vector<uint32_t> byLoweredName_;                              // launch jobs only
    };

    // Listings by root path as the search roots give it: a listing is used
    // instead of listing the root, no listing skips the root, and a root
    // that is not there is listed by the scan itself.
    struct LeftoverRootListings {
        std::map<std::string, std::shared_ptr<const RootListing>> entriesByRoot;
    };

    // One finding before it is measured.
    struct LeftoverMatch {
        std::filesystem::path url;
        UninstallCategory category = UninstallCategory::other;
        MatchReason reason = MatchReason::appName;
        // False for what the user must tick: the data of an app that stays installed.
        bool mayStartTicked = true;
        bool operator==(const LeftoverMatch&) const = default;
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

    // The app's bundle and its leftovers in the Library folders and its
    // hidden home folders, streamed once all are matched and measured (the
    // bundle first). With `knownBundleBytes` the bundle is not measured and
    // carries that size; with `rootListings` the roots are not listed again.
    EventStream<UninstallItem> leftoverStream(const InstalledApp& app,
                                              std::optional<int64_t> knownBundleBytes = std::nullopt,
                                              std::optional<LeftoverRootListings> rootListings = std::nullopt) const;
    // Every search root listed once; a root that cannot be listed is left
    // out, so each scan tries it again.
    LeftoverRootListings listLeftoverRoots() const;
    // The matches of the scan above, unmeasured, in the order they are
    // offered; none when `stop` was requested while matching.
    std::optional<std::vector<LeftoverMatch>> leftoverMatches(const InstalledApp& app,
                                                              const std::optional<LeftoverRootListings>& rootListings,
                                                              std::stop_token stop = {}) const;
    // The existing real (not linked) folders the catalog assigns the app.
    static std::vector<std::filesystem::path> catalogFolders(const InstalledApp& app, const std::filesystem::path& home,
                                                             const AppDotFolderCatalog& catalog);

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
    // What a Linux application's uninstall offers, each item but the app
    // itself past the deletion guard.
    std::vector<LeftoverMatch> linuxLeftoverMatches(const InstalledApp& app) const;
    // The applications of the Linux source table, after the bundles.
    void sendLinuxApps(EventStream<InstalledApp>::Sink& sink) const;
    void runLeftoverScan(const InstalledApp& app, std::optional<int64_t> knownBundleBytes,
                         const std::optional<LeftoverRootListings>& rootListings,
                         EventStream<UninstallItem>::Sink& sink) const;

    AppFolders::Places places_;
    AppDotFolderCatalog catalog_;
    std::vector<std::filesystem::path> homebrewPrefixes_;
    std::shared_ptr<const RunningApps> runningApps_;
};

}  // namespace vantorel
