/*
 * Turns folders whose owning app is gone into unselected uninstall items. orphanStream copies the
 * scanner's settings and readers into a stream body, which builds the index of installed code,
 * reads the ledger for the home folder and hands both to run. There four passes gather candidates
 * in a fixed order: Flatpak homes, data of Linux apps known from the ledger, Library entries, then
 * catalogued hidden folders. What they find goes through one shared test of eligibility,
 * exclusions and duplicates, is measured in a single batch and is then sent item by item. A stop
 * request is checked between steps, and one that arrives before the sending begins leaves the
 * stream empty.
 */
#include "Services/Apps/OrphanLeftoverScanner.h"

#include <set>
#include <system_error>

#include <algorithm>

#include "Models/CommandLineTools.h"
#include "Platform/LinuxAppSources.h"
#include "Platform/PlatformRoots.h"
#include "Platform/UserDefaults.h"
#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/LinuxApps.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;
namespace Policy = OrphanLeftoverScanPolicy;

namespace {

// One offered leftover before it is measured.
struct Candidate {
    // The passes fill this struct by position, so the order of the fields matters: a reordering
    // has to be carried into each braced push_back below.
    fs::path url;
    UninstallCategory category = UninstallCategory::other;
    std::string appName;
    MatchReason evidence = MatchReason::bundleID;
    // Empty for a group container, which is known by its folder name and not by a bundle
    // identifier.
    std::vector<std::string> ownerBundleIDs;
    Date modified = distantPast();
};

// The visible entries of a root, in listing order; none when it cannot be
// listed.
std::optional<std::vector<fs::path>> visibleEntries(const fs::path& root) {
    // The error_code forms of the constructor and of increment report failures without throwing,
    // so one unreadable root does not end the whole scan.
    std::error_code error;
    fs::directory_iterator it(root, error);
    if (error) return std::nullopt;
    std::vector<fs::path> entries;
    // A failure while advancing ends the loop, and the entries read up to then are still returned.
    // An entry missed this way is simply not offered.
    for (fs::directory_iterator end; !error && it != end; it.increment(error))
        if (!it->path().filename().string().starts_with(".")) entries.push_back(it->path());
    return entries;
}

// The sandbox homes of Flatpaks that neither installation holds any more,
// untouched since the cutoff. Whether a Flatpak is installed is plain from
// its installations' folders, so these need no index of the other apps.
std::vector<Candidate> removedFlatpakHomes(const fs::path& home, Date cutoff, std::stop_token stop) {
    std::vector<Candidate> found;
    const auto places = LinuxAppSources::Places::of(PlatformRoots::current());
    // The installations looked up below belong to the current platform roots. For another home
    // folder they would say nothing about what is installed there, so such a scan finds no
    // Flatpaks.
    if (standardizedPath(places.home) != standardizedPath(home)) return found;
    const auto entries = visibleEntries(home / ".var/app");
    if (!entries) return found;
    for (const auto& entry : *entries) {
        // A stop discards what was found so far; run checks the same token before it sends
        // anything.
        if (stop.stop_requested()) return {};
        const auto id = entry.filename().string();
        // The folder name is taken as the Flatpak's identifier, so a folder whose name cannot be
        // one is passed over before any installation is asked about it.
        if (!PackageManagers::isValidPackageName(PackageManager::flatpak, id)) continue;
        const auto installations = LinuxAppSources::flatpakAppFolders(places);
        std::error_code error;
        if (std::any_of(installations.begin(), installations.end(),
                        [&](const fs::path& folder) { return fs::exists(folder / id, error); }))
            continue;
        // The content walk can visit up to 500,000 items, so it comes after the cheaper name and
        // installation tests. Both a recent change and an unknown age rule the folder out.
        const auto age = Policy::contentAge(entry, cutoff, Policy::contentAgeEntryLimit, stop);
        if (age.kind != Policy::ContentAge::Kind::untouchedSince) continue;
        found.push_back({entry,
                         UninstallCategory::containers,
                         Policy::friendlyName(id, entry),
                         MatchReason::bundleID,
                         {id},
                         age.date});
    }
    return found;
}

// The data removed Linux apps (an AppImage, a home install) left in the
// config, data, cache and state homes, by the folders the ledger saw them
// use, untouched since the cutoff. The listing of Linux apps says what is
// installed; an app bundle that claims the owner or the folder keeps it too.
std::vector<Candidate> removedLinuxAppData(const fs::path& home, const LeftoverOwnerLedger& ledger,
                                           const Policy::InstalledAppIndex& installed, Date cutoff,
                                           std::stop_token stop) {
    std::vector<Candidate> found;
    const auto places = LinuxAppSources::Places::of(PlatformRoots::current());
    // An empty ledger can name no owner, so the listing of apps and desktop entries is spared. The
    // home folder must match because that listing describes the current platform roots.
    if (ledger.entries.empty() || standardizedPath(places.home) != standardizedPath(home)) return found;
    const auto listed = LinuxAppSources::list(places);
    const auto entries = DesktopEntries::all(LinuxAppSources::desktopEntryFolders(places));
    for (auto& data : LinuxApps::removedAppData(ledger, LinuxApps::Homes::of(home), listed, entries)) {
        if (stop.stop_requested()) return {};
        // Both tests must pass, since an owner can be gone while the folder's name still belongs
        // to another app: with "Sync Master" installed, a folder named "SyncMaster" stays even if
        // the ledger's owner is an orphan.
        if (!Policy::isOrphan(Policy::LeftoverOwner::bundle(data.owner), installed) ||
            Policy::installedAppClaimsName(data.url.filename().string(), installed))
            continue;
        const auto age = Policy::contentAge(data.url, cutoff, Policy::contentAgeEntryLimit, stop);
        if (age.kind != Policy::ContentAge::Kind::untouchedSince) continue;
        found.push_back({data.url, data.category, data.appName, MatchReason::ownerLedger, {data.owner}, age.date});
    }
    return found;
}

}  // namespace

OrphanLeftoverScanner::OrphanLeftoverScanner(AppFolders::Places places, std::shared_ptr<const UserDefaults> defaults,
                                             AppDotFolderCatalog catalog, InstalledAppsReader installedApps,
                                             LedgerReader ledger, ExclusionTest isExcluded)
    : places_(std::move(places)),
      defaults_(std::move(defaults)),
      catalog_(std::move(catalog)),
      installedApps_(std::move(installedApps)),
      ledger_(std::move(ledger)),
      isExcluded_(std::move(isExcluded)) {
    // The default reader captures its own copy of the places, taken from the member because the
    // parameter has already been moved from. It does not refer to the scanner, so copies of the
    // reader held by a stream outlive it.
    if (!installedApps_) installedApps_ = [places = places_] { return Policy::makeInstalledAppIndex(places); };
    if (!ledger_) ledger_ = [](const fs::path& home) { return LeftoverOwnerLedgerStore::shared().current(home); };
    if (!isExcluded_) isExcluded_ = [](const fs::path& path) { return ExcludedPathsStore::isExcluded(path); };
}

EventStream<UninstallItem> OrphanLeftoverScanner::orphanStream() const {
    InMemoryUserDefaults none;
    // The setting is read when the stream is requested, not when its body runs. Without a defaults
    // object an empty one stands in, which gives the unset period of 30 days.
    const int staleDays = Policy::effectiveStaleDays(defaults_ ? *defaults_ : none);
    return EventStream<UninstallItem>::make([places = places_, staleDays, installedApps = installedApps_,
                                             ledger = ledger_, catalog = catalog_,
                                             isExcluded = isExcluded_](EventStream<UninstallItem>::Sink& sink) {
        const auto stop = sink.stopToken();
        const auto index = installedApps();
        // Building the index walks the application folders and can take long, so a stop is
        // honoured before the ledger is read.
        if (stop.stop_requested()) return;
        const auto owners = ledger(places.home);
        run(
            places, staleDays, index, owners, catalog, isExcluded,
            [&sink](UninstallItem item) { return sink.send(std::move(item)); }, stop);
    });
}

// Works without a scanner object, so the defaults filled in by the constructor do not apply here:
// the exclusion test and the send function must both be callable.
void OrphanLeftoverScanner::run(const AppFolders::Places& places, int staleDays,
                                const Policy::InstalledAppIndex& installed, const LeftoverOwnerLedger& ledger,
                                const AppDotFolderCatalog& catalog, const ExclusionTest& isExcluded,
                                const std::function<bool(UninstallItem)>& send, std::stop_token stop) {
    const auto& home = places.home;
    // Computed once, so all four passes judge age against the same moment however long the scan
    // takes.
    const Date cutoff = Policy::staleCutoff(staleDays, Clock::shared()->now());
    std::set<std::string> seen;
    std::vector<Candidate> candidates;
    // The guard, the exclusions and the duplicate test come only after an
    // entry proved to be an untouched orphan: they cost more than the name
    // tests that rule most entries out.
    const auto admits = [&](const fs::path& url) {
        // The insertion comes last, so a path is recorded once it has passed the other two tests.
        // The first pass to offer a path wins: a folder found through both the ledger and the
        // catalog appears once, with the ledger as its evidence.
        return AppUninstallScanPolicy::isEligibleForUninstallDeletion(url, places, catalog) && !isExcluded(url) &&
               seen.insert(standardizedPath(url)).second;
    };

    for (auto& flatpak : removedFlatpakHomes(home, cutoff, stop))
        if (admits(flatpak.url)) candidates.push_back(std::move(flatpak));
    for (auto& data : removedLinuxAppData(home, ledger, installed, cutoff, stop))
        if (admits(data.url)) candidates.push_back(std::move(data));
    // The other rules tell a removed app by the ones installed: an index
    // that may have missed some would make orphans of them.
    const bool judgesLibrary = installed.looksComplete();
    // With an incomplete index the clues, the roots and the hidden folders all stay empty, so the
    // results come from the two Linux passes alone.
    const auto clues = judgesLibrary ? Policy::LibraryIdentifierClues::gather(home, places.handoffRoot)
                                     : Policy::LibraryIdentifierClues{};
    for (const auto& root :
         judgesLibrary ? Policy::orphanRoots(home) : std::vector<AppUninstallScanPolicy::LeftoverRoot>{}) {
        if (stop.stop_requested()) return;
        const auto entries = visibleEntries(root.url);
        if (!entries) continue;
        for (const auto& entry : *entries) {
            if (stop.stop_requested()) return;
            auto found = Policy::orphanCandidate(entry, root.category, installed, cutoff, home, ledger, clues, stop);
            if (!found || !admits(entry)) continue;
            auto name = found->appName ? *found->appName : Policy::friendlyName(found->owner.displayName(), entry);
            candidates.push_back({entry, root.category, std::move(name), found->evidence,
                                  std::move(found->ownerBundleIDs), found->lastModified});
        }
    }
    auto dots = judgesLibrary ? Policy::dotFolderCandidates(catalog, home, installed, cutoff, stop)
                              : std::vector<Policy::DotFolderCandidate>{};
    for (auto& dot : dots) {
        if (stop.stop_requested()) return;
        if (!admits(dot.url)) continue;
        candidates.push_back({dot.url,
                              UninstallCategory::homeFolderData,
                              dot.entry.displayName,
                              MatchReason::dotFolderCatalog,
                              {dot.entry.bundleID},
                              dot.lastModified});
    }
    // A stop during the hidden folder pass may have cut its list short, so the scan ends here
    // instead of measuring a partial result.
    if (stop.stop_requested()) return;

    std::vector<fs::path> urls;
    urls.reserve(candidates.size());
    // The paths are copied, not moved, because each candidate's own path is needed again for its
    // item and for finding its size.
    for (const auto& candidate : candidates) urls.push_back(candidate.url);
    const auto sizes = FolderSizing::directorySizes(urls, FolderSizing::Split::adaptive, false, {}, {}, stop);

    for (auto& candidate : candidates) {
        if (stop.stop_requested()) return;
        UninstallItem item;
        item.path = candidate.url;
        // The sizes are looked up by standardized path, not by the path as listed. A folder
        // without a measured size is still offered, with 0 bytes.
        const auto size = sizes.find(standardizedPath(candidate.url));
        item.sizeBytes = size == sizes.end() ? 0 : size->second;
        item.category = candidate.category;
        item.safetyInfo = Policy::safetyInfo(candidate.appName, candidate.category);
        item.matchReason = candidate.evidence;
        item.isSelected = false;
        item.lastModified = candidate.modified;
        item.ownerBundleIDs = std::move(candidate.ownerBundleIDs);
        // A false answer means nobody listens any more, so the remaining items are dropped.
        if (!send(std::move(item))) return;
    }
}

}  // namespace vantorel
