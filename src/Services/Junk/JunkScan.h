#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Models/CacheItem.h"
#include "Models/ScanAccess.h"
#include "Platform/Descriptor.h"
#include "Platform/Clock.h"
#include "Services/Junk/CacheScanner.h"
#include "Services/Junk/CacheSizeJobs.h"
#include "Services/Safety/FileChecks.h"
#include "Services/Safety/JunkLocations.h"

namespace vantorel {

// One run of the general junk scan: its taken paths, its size jobs and the
// stream it feeds. Used only by CacheScanner, on the scan's own thread; it
// is split from the scanner so that the phases, the item builders and the
// collectors each read in a file of their own.
class JunkScan {
public:
    using Sink = EventStream<CacheScanEvent>::Sink;

    JunkScan(ScanAccess access, std::shared_ptr<const Clock> clock, Sink& sink);

    // Every phase in its fixed order, then the size phase.
    void run();

private:
    // A finding with the standardized path it takes.
    struct Offered {
        std::string path;
        CacheItem item;
    };
    // Hands a collector's findings over as it makes them, in its order.
    using Deliver = std::function<void(std::vector<Offered>)>;

    // The findings of a collector that runs on a thread of its own, handed
    // over lot by lot in its order while it still runs: their measuring
    // starts long before the collector ends.
    class OfferedLots {
    public:
        void deliver(std::vector<Offered> lot);
        // No lot follows; a failure is thrown again to the taker after the
        // lots delivered before it.
        void close(std::exception_ptr failure = nullptr);
        // The next lot; `beforeWaiting` runs first when none is ready yet.
        // None once the collector ended and every lot was taken.
        std::optional<std::vector<Offered>> next(const std::function<void()>& beforeWaiting);

    private:
        std::mutex lock_;
        std::condition_variable ready_;
        std::deque<std::vector<Offered>> lots_;
        bool closed_ = false;
        std::exception_ptr failure_;
    };

    // ---- Phases and their bookkeeping (CacheScanner.cpp)
    bool isCancelled() const { return sink_.isCancelled(); }
    Date now() const;
    // Queues the finding and one size job per location; they are sent
    // `announcedTogether` at a time, and by every phase as it ends.
    void announce(CacheItem item);
    // Sends the findings and size jobs queued so far.
    void sendAnnounced();
    // Announces a collector's items in order; false once cancelled.
    bool announceAll(std::vector<CacheItem> items);
    // The same for offered findings whose paths no earlier one took.
    bool announceAll(std::vector<Offered> offered);
    // The same for a collector's lots, each announced as soon as it came.
    bool announceAll(OfferedLots& lots);
    // Runs `collect` on a thread of its own, delivering into `lots`, which
    // must outlive the answer; the answer's end waits for the collector.
    std::future<void> collectAside(OfferedLots& lots, std::function<void(const Deliver&)> collect) const;
    // The entries of ~/Library/Caches (`folder`), by the names listed
    // before anything else is read.
    bool userCachesPhase(const std::filesystem::path& folder,
                         const std::optional<std::vector<FileChecks::ListedEntry>>& entries);
    // The entries of the XDG cache home that the program table names.
    bool cacheHomePhase();
    void unfinishedDownloadsPhase();
    bool crashReportsPhase();

    // ---- Building one finding (JunkItems.cpp)
    bool isReadable(const std::filesystem::path& url) const;
    // Whether the safety policy offers the path and the user did not exclude it.
    static bool isOfferedAndNotExcluded(const std::filesystem::path& url);
    // The same when `standardizedPath(url)` is at hand already.
    static bool isOfferedAndNotExcluded(const std::filesystem::path& url, const std::string& standardized);
    // Offered, not excluded and not yet taken; takes the standardized path.
    bool claim(const std::filesystem::path& url);
    // The display name of the installed app with that bundle identifier
    // (letter case ignored). The installed apps are read once per scan, not
    // once per folder named after one.
    std::optional<std::string> appDisplayName(const std::string& bundleID);
    void readInstalledApps();
    // The same, once the installed apps are read; safe on several threads.
    std::optional<std::string> installedAppName(const std::string& bundleID) const;
    // An entry directly inside ~/Library/Caches, when the policy offers it;
    // whether an earlier phase took its path is left to `take`. The listing's
    // type tells a folder; an entry it could not type has its status read in
    // `folder`, the caches folder opened, or by its path when the folder
    // could not be opened. Safe on several threads once the installed apps
    // are read.
    std::optional<Offered> offeredCacheItem(const Descriptor& folder, const FileChecks::ListedEntry& listed,
                                            std::filesystem::path entry) const;
    // Takes a standardized path; false when it was taken already.
    bool take(std::string path);
    // The paths taken so far, the developer scan's among them.
    std::unordered_set<std::string>& collectedPaths();
    // An entry directly inside the cache home, explained by the table's name for it.
    std::optional<CacheItem> cacheHomeItem(const std::filesystem::path& entry, const std::string& explanationName);
    // Any other location, named by its finder.
    std::optional<CacheItem> cacheItemAtDiscoveredPath(const std::filesystem::path& url, const std::string& headline,
                                                       const std::string& folderName,
                                                       const std::optional<std::string>& groupKey);
    // The same when the policy offers it, leaving its path to `take`; safe on
    // several threads.
    // The location's path is moved into the finding: a parsed path copies
    // every component on its own.
    std::optional<Offered> offeredItemAtDiscoveredPath(std::filesystem::path url, const std::string& headline,
                                                       const std::string& folderName,
                                                       const std::optional<std::string>& groupKey) const;

    // ---- Collectors, one per family of locations (JunkCollectors.cpp)
    // Those giving `Offered` findings take no path themselves and may run on
    // another thread while the scan announces earlier phases; their paths are
    // taken in their turn, so the findings are the same as when they ran then.
    void applicationSupportCacheItems(const Deliver& deliver) const;
    // The same rules over the app folders of the XDG config home.
    void configHomeCacheItems(const Deliver& deliver) const;
    // One app folder's findings at a time, in listing order.
    void appFolderCacheItems(const std::filesystem::path& root, bool linuxLayout, const Deliver& deliver) const;
    std::vector<Offered> appFolderCacheItems(const std::filesystem::path& root, bool linuxLayout) const;
    // The findings of one app folder of such a root; safe on several threads.
    std::vector<Offered> appFolderCacheItemsOf(const FileChecks::ListedEntry& entry,
                                               const std::filesystem::path& folder, bool linuxLayout) const;
    // Each Flatpak app's cache home, as a sandboxed app's caches.
    std::vector<Offered> flatpakCacheItems() const;
    std::vector<CacheItem> knownCacheItems();
    std::vector<CacheItem> mediaCacheItems(const std::vector<CacheDiscoveryPaths::MediaCacheURL>& caches);
    std::vector<CacheItem> adobeMediaCacheItems();
    std::vector<CacheItem> telegramMediaCacheItems();
    void allContainerCacheItems(const Deliver& deliver) const;
    std::vector<CacheItem> staleChromiumFrameworkItems();
    std::vector<CacheItem> applicationLogItems();
    std::vector<CacheItem> macOSInstallerItems();
    std::vector<CacheItem> macOSInstallLeftoverItems();
    std::optional<CacheItem> crashReportItem(const std::string& displayName, const std::filesystem::path& url);

    // Threads, the caller among them, that weigh the entries of a large
    // folder at once.
    static constexpr unsigned discoveryThreads = 4;
    // Findings sent to the reader at once: each sending wakes it and an idle
    // measuring thread, which then measures the lot as one run.
    static constexpr std::size_t announcedTogether = 32;

    ScanAccess access_;
    std::shared_ptr<const Clock> clock_;
    Sink& sink_;
    std::filesystem::path home_;
    // What the developer scan reports is never reported here as well. Its
    // paths take a while to gather, so they are gathered beside the first
    // listing and waited for only when the first path is taken.
    std::future<std::set<std::string>> developerClaims_;
    // Hashed: thousands of paths sharing a long start are taken, and an
    // ordered set compares each new one against a dozen of them.
    std::optional<std::unordered_set<std::string>> collectedPaths_;
    CacheSizeJobs sizes_;
    std::vector<CacheScanEvent> announcedFindings_;  // not sent yet
    std::vector<CacheScanner::SizeJob> announcedJobs_;
    std::optional<std::map<std::string, std::string>> installedAppNames_;  // by lower-cased identifier
};

// "Foo Cache" for an app folder named Foo; the prefixes of a few vendors'
// reverse-domain names are dropped first ("com.google.Chrome" gives "Chrome Cache").
std::string applicationSupportHeadline(std::string_view appFolderName);
// The component after the first "Containers" of the standardized path: the
// bundle identifier of a sandboxed app's container.
std::optional<std::string> containerBundleID(const std::filesystem::path& url);
// The places the scan reports as a whole, with their display names.
std::vector<std::pair<std::string, std::filesystem::path>> systemJunkLocations(const std::filesystem::path& home);

}  // namespace vantorel
