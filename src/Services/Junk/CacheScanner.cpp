#include "Services/Junk/CacheScanner.h"

#include <fcntl.h>
#include <future>

#include "Platform/Descriptor.h"
#include "Platform/PlatformRoots.h"
#include "Platform/ProgramLocations.h"
#include "Services/Developer/DevScanner.h"
#include "Services/Junk/InOrderOnThreads.h"
#include "Services/Junk/JunkScan.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/FileChecks.h"
#include "Services/Safety/JunkLocations.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;

std::shared_ptr<CacheScanner> CacheScanner::make(std::shared_ptr<const Clock> clock) {
    return std::shared_ptr<CacheScanner>(new CacheScanner(std::move(clock)));
}

EventStream<CacheScanEvent> CacheScanner::scanGeneralStream(ScanAccess access) {
    return EventStream<CacheScanEvent>::make([weak = weak_from_this(), access](JunkScan::Sink& sink) {
        // The scan keeps its scanner only if it still exists when it starts.
        const auto scanner = weak.lock();
        if (!scanner) return;
        JunkScan(access, scanner->clock_, sink).run();
    });
}

const std::set<std::string, std::less<>>& CacheScanner::excludedFromGeneralScan() {
    static const auto names = [] {
        auto set = DeletionSafetyPolicy::protectedSystemCacheFolderNames();
        set.insert({"com.docker.docker", "com.docker.helper", "com.docker.backend"});
        return set;
    }();
    return names;
}

JunkScan::JunkScan(ScanAccess access, std::shared_ptr<const Clock> clock, Sink& sink)
    : access_(access),
      clock_(std::move(clock)),
      sink_(sink),
      home_(PlatformRoots::current().home),
      developerClaims_(std::async(std::launch::async, [] { return DevScanner::claimedGlobalCachePaths(); })),
      sizes_(access, home_, sink.stopToken()) {}

Date JunkScan::now() const {
    return clock_ ? clock_->now() : Clock::shared()->now();
}

void JunkScan::run() {
    readInstalledApps();
    // Measuring waits for the first findings, which come from the caches
    // folder: it is listed before the other places are read beside it.
    const auto userCaches = home_ / "Library/Caches";
    // Its entries' paths are made by the threads that weigh them: made here,
    // thousands of them would hold back the scan's first finding.
    const auto userCacheNames = CacheDiscoveryPaths::visibleListedEntries(userCaches);
    // The app folders (the Mac's and the config home's) and the containers
    // are read beside the caches folder. They take no path until their turn,
    // so each phase finds what it would find after the phases before it; what
    // they found by then is announced at once, the rest as it comes.
    OfferedLots applicationSupport;
    OfferedLots configHome;
    OfferedLots containers;
    const auto applicationSupportRead =
        collectAside(applicationSupport, [this](const Deliver& deliver) { applicationSupportCacheItems(deliver); });
    const auto configHomeRead =
        collectAside(configHome, [this](const Deliver& deliver) { configHomeCacheItems(deliver); });
    // Without Full Disk Access the containers are never read.
    const auto containersRead =
        access_ == ScanAccess::full
            ? collectAside(containers, [this](const Deliver& deliver) { allContainerCacheItems(deliver); })
            : std::future<void>();
    if (!userCachesPhase(userCaches, userCacheNames)) return;
    if (!cacheHomePhase()) return;
    if (!announceAll(applicationSupport)) return;
    if (!announceAll(configHome)) return;
    if (!announceAll(knownCacheItems())) return;
    if (!announceAll(adobeMediaCacheItems())) return;
    // Downloads, group containers and containers are protected places: only
    // Full Disk Access opens them.
    if (access_ == ScanAccess::full) {
        unfinishedDownloadsPhase();
        if (!announceAll(telegramMediaCacheItems())) return;
        if (!announceAll(containers)) return;
        if (!announceAll(flatpakCacheItems())) return;
    }
    if (!announceAll(staleChromiumFrameworkItems())) return;
    if (!announceAll(applicationLogItems())) return;
    if (!announceAll(macOSInstallerItems())) return;
    if (!announceAll(macOSInstallLeftoverItems())) return;
    if (!crashReportsPhase()) return;
    sendAnnounced();
    sizes_.run(sink_);
}

void JunkScan::announce(CacheItem item) {
    // The finding keeps each location's standardized path, the form a size
    // job is keyed by.
    for (const auto& path : item.standardizedPaths()) announcedJobs_.push_back({path});
    announcedFindings_.emplace_back(CacheScanEvents::Found{std::move(item)});
    if (announcedFindings_.size() >= announcedTogether) sendAnnounced();
}

void JunkScan::sendAnnounced() {
    // The reader and an idle measuring thread each wake once for the lot.
    if (!announcedFindings_.empty()) sink_.sendAll(std::exchange(announcedFindings_, {}));
    if (!announcedJobs_.empty()) sizes_.add(std::exchange(announcedJobs_, {}));
}

bool JunkScan::announceAll(std::vector<CacheItem> items) {
    for (auto& item : items) {
        if (isCancelled()) return false;
        announce(std::move(item));
    }
    sendAnnounced();
    return !isCancelled();
}

bool JunkScan::announceAll(std::vector<Offered> offered) {
    for (auto& finding : offered) {
        if (isCancelled()) return false;
        if (take(std::move(finding.path))) announce(std::move(finding.item));
    }
    sendAnnounced();
    return !isCancelled();
}

bool JunkScan::announceAll(OfferedLots& lots) {
    // While the collector has nothing new, what it found so far is measured.
    while (auto lot = lots.next([this] { sendAnnounced(); })) {
        for (auto& finding : *lot) {
            if (isCancelled()) return false;
            if (take(std::move(finding.path))) announce(std::move(finding.item));
        }
    }
    sendAnnounced();
    return !isCancelled();
}

std::future<void> JunkScan::collectAside(OfferedLots& lots, std::function<void(const Deliver&)> collect) const {
    return std::async(std::launch::async, [&lots, collect = std::move(collect)] {
        try {
            collect([&lots](std::vector<Offered> lot) { lots.deliver(std::move(lot)); });
            lots.close();
        } catch (...) {
            lots.close(std::current_exception());
        }
    });
}

void JunkScan::OfferedLots::deliver(std::vector<Offered> lot) {
    {
        std::lock_guard guard(lock_);
        lots_.push_back(std::move(lot));
    }
    ready_.notify_one();
}

void JunkScan::OfferedLots::close(std::exception_ptr failure) {
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        failure_ = std::move(failure);
    }
    ready_.notify_one();
}

std::optional<std::vector<JunkScan::Offered>> JunkScan::OfferedLots::next(const std::function<void()>& beforeWaiting) {
    std::unique_lock guard(lock_);
    if (lots_.empty() && !closed_) {
        guard.unlock();
        beforeWaiting();
        guard.lock();
        ready_.wait(guard, [&] { return !lots_.empty() || closed_; });
    }
    if (!lots_.empty()) {
        auto lot = std::move(lots_.front());
        lots_.pop_front();
        return lot;
    }
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return std::nullopt;
}

bool JunkScan::userCachesPhase(const fs::path& folder,
                               const std::optional<std::vector<FileChecks::ListedEntry>>& entries) {
    // A caches folder that cannot be listed only costs this phase: the other
    // places still hold junk worth reporting.
    if (!entries) return !isCancelled();
    // A home holds thousands of entries here, each weighed by the safety
    // rules: they are weighed on several threads while the measuring of the
    // first findings already runs, and announced in listing order.
    readInstalledApps();
    // An entry the listing could not type has its status read through the
    // listed folder: its path is not looked up again, component by component.
    const Descriptor listed(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const bool finished = inOrderOnThreads<std::optional<Offered>>(
        entries->size(), discoveryThreads, sink_.stopToken(),
        [&](std::size_t index) {
            const auto& entry = (*entries)[index];
            return offeredCacheItem(listed, entry, folder / entry.name);
        },
        [&](std::optional<Offered> offered) {
            if (offered && take(std::move(offered->path))) announce(std::move(offered->item));
        });
    sendAnnounced();
    return finished;
}

bool JunkScan::cacheHomePhase() {
    // Only what the table names is read: a folder whose name matches a
    // definition may hold something else entirely.
    const auto cacheHome = ProgramLocations::guardedBase(ProgramLocations::Base::cacheHome, PlatformRoots::current());
    if (!cacheHome) return !isCancelled();
    // Entries are weighed by their listed names: a cache home holds hundreds
    // that no program is known by, and only a named one is given a path.
    const auto entries = CacheDiscoveryPaths::visibleListedEntries(*cacheHome);
    if (!entries) return !isCancelled();
    for (const auto& entry : *entries) {
        if (isCancelled()) return false;
        const auto& name = entry.name;
        auto explanationName = ProgramLocations::cacheHomeExplanation(name);
        if (!explanationName && name.ends_with("-updater") &&
            ProgramLocations::isElectronUpdaterEntry(*cacheHome / name))
            explanationName = "Electron Updater Downloads";
        if (!explanationName) continue;
        if (auto item = cacheHomeItem(*cacheHome / name, *explanationName)) announce(std::move(*item));
    }
    sendAnnounced();
    return !isCancelled();
}

void JunkScan::unfinishedDownloadsPhase() {
    const std::string folderName = "Unfinished Downloads";
    std::vector<fs::path> folders{home_ / "Downloads"};
    if (const auto download = ProgramLocations::guardedDownloadFolder(PlatformRoots::current());
        download && standardizedPath(*download) != standardizedPath(folders.front()))
        folders.push_back(*download);
    for (const auto& folder : folders)
        for (const auto& url : CacheDiscoveryPaths::unfinishedDownloadURLsIn(folder, now())) {
            if (auto item = cacheItemAtDiscoveredPath(url, url.filename().string(), folderName, std::nullopt))
                announce(std::move(*item));
        }
    sendAnnounced();
}

bool JunkScan::crashReportsPhase() {
    if (isCancelled()) return false;
    for (const auto& [displayName, url] : systemJunkLocations(home_))
        if (auto item = crashReportItem(displayName, url)) announce(std::move(*item));
    sendAnnounced();
    return true;
}

}  // namespace vantorel
