/*
 * Finds what an uninstall of one app would offer and streams each find with its size and safety
 * text. A leftover root is read into a RootListing, whose indexes turn an app's identifier and
 * name into a few candidate entries. The uninstall policy then judges each candidate, so an index
 * may return too much but must not miss a match. leftoverStream runs runLeftoverScan, which
 * collects the matches, measures them in one batch and sends them in order. Listings made ahead by
 * listLeftoverRoots can serve the scans of several apps; a scan without them lists the roots
 * itself.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Platform/AsciiCase.h"
#include "Services/Apps/LinuxApps.h"
#include "Services/Apps/OrphanLeftoverScanPolicy.h"
#include "Utilities/ConcurrentMap.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

// The per-app leftover scan of the installed-app scanner: what an uninstall
// of one app offers, matched by the uninstall policy and measured in one
// batch.
namespace vantorel {

namespace fs = std::filesystem;

namespace {

// Both buildIndex and candidates ask this, so the sorted name index is filled for exactly the
// categories whose prefix search reads it.
bool isLaunchJobCategory(UninstallCategory category) {
    return category == UninstallCategory::launchAgents || category == UninstallCategory::launchDaemons;
}

// The identifiers a group container's lower-cased name could be the group of:
// after "group.", after a first piece, and after a first piece and "group.".
template <typename Visit>
void forEachGroupIdentifier(std::string_view lower, Visit visit) {
    // One name can yield the same identifier twice: "group.com.acme.app" gives "com.acme.app" here
    // and again as the rest after its first piece. "abcde12345.group.com.acme.app" gives
    // "com.acme.app" and "group.com.acme.app". Callers have to tolerate the repeats.
    if (lower.starts_with("group.")) visit(lower.substr(6));
    if (const auto dot = lower.find('.'); dot != std::string_view::npos) {
        const auto rest = lower.substr(dot + 1);
        if (rest.starts_with("group.")) visit(rest.substr(6));
        visit(rest);
    }
}

// Different keys may share a hash, so whoever looks one up compares the text again. The value is
// good only within the running process, since std::hash promises nothing across runs.
std::size_t keyHash(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

// The positions of one hash in a sorted (hash, entry) index.
auto entriesOf(const std::vector<std::pair<std::size_t, uint32_t>>& index, std::size_t hash) {
    // Position 0 makes this the smallest pair a hash can have, so the search lands on the first
    // entry of that hash. An unknown hash gives an empty range.
    const auto first = std::lower_bound(index.begin(), index.end(), std::pair{hash, uint32_t{0}});
    auto last = first;
    while (last != index.end() && last->first == hash) ++last;
    return std::pair{first, last};
}

}  // namespace

AppUninstallScanner::RootListing::RootListing(fs::path root, UninstallCategory category)
    : root_(std::move(root)), category_(category) {}

// Builds a listing from given names instead of a folder. Unlike list, it keeps names that begin
// with a point.
AppUninstallScanner::RootListing::RootListing(const fs::path& root, const std::vector<std::string>& names,
                                              UninstallCategory category)
    : RootListing(root, category) {
    for (const auto& name : names) append(name);
    buildIndex();
}

std::shared_ptr<const AppUninstallScanner::RootListing> AppUninstallScanner::RootListing::list(
    const fs::path& root, UninstallCategory category) {
    // A folder that can't be opened gives null, which callers can tell from an empty folder's
    // listing with no entries.
    DIR* dir = ::opendir(root.c_str());
    if (!dir) return nullptr;
    std::shared_ptr<RootListing> listing(new RootListing(root, category));
    // Names beginning with a point are skipped, which drops "." and ".." along with hidden
    // entries.
    while (const dirent* item = ::readdir(dir))
        if (item->d_name[0] != '.') listing->append(item->d_name);
    ::closedir(dir);
    // The indexes hold positions of the names appended so far, so they are built after the last
    // append and before the listing is handed out as const.
    listing->buildIndex();
    return listing;
}

// All names lie end to end in one string, with a lowered copy beside it. Lowering goes byte for
// byte, so both copies share the same offsets: "Code" and "Slack" end at 4 and 9. Offsets are
// 32-bit, so the names of one folder together must stay below 4 GiB.
void AppUninstallScanner::RootListing::append(std::string_view name) {
    names_.append(name);
    for (const char c : name) lowered_.push_back(asciiLower(c));
    offsets_.push_back(static_cast<uint32_t>(names_.size()));
}

// Entry i runs from offsets_[i] to offsets_[i + 1], so offsets_ holds one element more than there
// are names. The view points into names_ and is valid only while the listing lives and nothing
// more is appended.
std::string_view AppUninstallScanner::RootListing::name(std::size_t index) const {
    return std::string_view(names_).substr(offsets_[index], offsets_[index + 1] - offsets_[index]);
}

std::string_view AppUninstallScanner::RootListing::lowered(std::size_t index) const {
    return std::string_view(lowered_).substr(offsets_[index], offsets_[index + 1] - offsets_[index]);
}

// Call once per listing: the hash indexes are appended to, so a second run would enter each name
// twice.
void AppUninstallScanner::RootListing::buildIndex() {
    const auto count = static_cast<uint32_t>(size());
    byName_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const auto lower = lowered(i);
        byName_.emplace_back(keyHash(lower), i);
        if (category_ == UninstallCategory::groupContainers)
            forEachGroupIdentifier(
                lower, [&](std::string_view identifier) { byGroupIdentifier_.emplace_back(keyHash(identifier), i); });
    }
    std::sort(byName_.begin(), byName_.end());
    std::sort(byGroupIdentifier_.begin(), byGroupIdentifier_.end());
    if (isLaunchJobCategory(category_)) {
        byLoweredName_.resize(count);
        for (uint32_t i = 0; i < count; ++i) byLoweredName_[i] = i;
        // Equal lowered names, possible where the file system keeps letter case apart, are ordered
        // by position, which makes the order definite.
        std::sort(byLoweredName_.begin(), byLoweredName_.end(), [&](uint32_t a, uint32_t b) {
            return std::pair{lowered(a), a} < std::pair{lowered(b), b};
        });
    }
}

// The key must be lower-cased already, since it is compared with lowered names. The comparison
// throws out entries that merely share its hash.
void AppUninstallScanner::RootListing::appendNamed(std::vector<uint32_t>& into, std::string_view key) const {
    const auto [first, last] = entriesOf(byName_, keyHash(key));
    for (auto it = first; it != last; ++it)
        if (lowered(it->second) == key) into.push_back(it->second);
}

void AppUninstallScanner::RootListing::appendOfGroup(std::vector<uint32_t>& into, std::string_view identifier) const {
    const auto [first, last] = entriesOf(byGroupIdentifier_, keyHash(identifier));
    for (auto it = first; it != last; ++it) {
        bool named = false;
        // The index keeps only the hash of each group identifier, so they are derived again from
        // the name to confirm a real match and not a collision.
        forEachGroupIdentifier(lowered(it->second),
                               [&](std::string_view candidate) { named = named || candidate == identifier; });
        if (named) into.push_back(it->second);
    }
}

// Collects the positions of entries that could belong to the app; both arguments must be lower
// case. It is deliberately wider than matchReason: an entry named like the app is returned in
// every category, though the policy accepts a name only in some.
std::vector<uint32_t> AppUninstallScanner::RootListing::candidates(const std::optional<std::string>& identifier,
                                                                   const std::string& name) const {
    std::vector<uint32_t> found;
    if (identifier) {
        // These endings must cover the exact names matchReason accepts for an identifier. One
        // added there but not here would never reach it.
        for (const char* suffix : {"", ".plist", ".savedstate", ".binarycookies"})
            appendNamed(found, *identifier + suffix);
        // Launch jobs may carry more pieces after the identifier, which a hash can't find. In
        // sorted order all names with one prefix are neighbours: "com.acme.app." leads to
        // "com.acme.app.helper.plist", while the closing point keeps out "com.acme.apple.plist".
        if (isLaunchJobCategory(category_)) {
            const std::string prefix = *identifier + ".";
            const auto first =
                std::lower_bound(byLoweredName_.begin(), byLoweredName_.end(), std::string_view(prefix),
                                 [&](uint32_t entry, std::string_view key) { return lowered(entry) < key; });
            for (auto it = first; it != byLoweredName_.end() && lowered(*it).starts_with(prefix); ++it)
                found.push_back(*it);
        }
        if (category_ == UninstallCategory::groupContainers) appendOfGroup(found, *identifier);
    }
    for (const auto& spelling : OrphanLeftoverScanPolicy::appNameSpellings(name)) appendNamed(found, spelling);
    // The same entry can be found by identifier, by prefix, by group and by name. Sorting brings
    // repeats together for unique and puts the result back in listing order.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

AppUninstallScanner::LeftoverRootListings AppUninstallScanner::listLeftoverRoots() const {
    // The roots are independent folders, often of tens of thousands of
    // entries each: listing and indexing a few at once keeps the disk and
    // the cores busy instead of waiting on one folder after another.
    constexpr int listingWidth = 4;
    const auto roots = AppUninstallScanPolicy::leftoverSearchRoots(places_.home);
    auto listed = ConcurrentMap::values(roots, listingWidth, [](const AppUninstallScanPolicy::LeftoverRoot& root) {
        return RootListing::list(root.url, root.category);
    });
    LeftoverRootListings listings;
    // A root that could not be listed gets no entry, so a later scan tries to list it again.
    for (std::size_t i = 0; i < roots.size(); ++i)
        if (listed[i]) listings.entriesByRoot[roots[i].url.string()] = std::move(listed[i]);
    return listings;
}

// Gives the catalogued folders of the app's identifier that exist now. An app without an
// identifier has none.
std::vector<fs::path> AppUninstallScanner::catalogFolders(const InstalledApp& app, const fs::path& home,
                                                          const AppDotFolderCatalog& catalog) {
    std::vector<fs::path> folders;
    if (!app.bundleID || app.bundleID->empty()) return folders;
    const auto identifier = lowercased(*app.bundleID);
    for (const auto& entry : catalog.entries()) {
        if (lowercased(entry.bundleID) != identifier) continue;
        for (const auto& folder : entry.folders) {
            const auto url = AppDotFolderCatalog::url(folder, home);
            // lstat does not follow links, so a link to a folder is left out just as a missing
            // folder or a plain file is.
            struct stat status {};
            if (!url || ::lstat(url->c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
            folders.push_back(*url);
        }
    }
    return folders;
}

// Returns nothing at all, rather than a partial list, when a stop is seen. The stop is checked
// once before each root, so a root already begun is finished first.
std::optional<std::vector<AppUninstallScanner::LeftoverMatch>> AppUninstallScanner::leftoverMatches(
    const InstalledApp& app, const std::optional<LeftoverRootListings>& rootListings, std::stop_token stop) const {
    if (app.linuxInstall) return linuxLeftoverMatches(app);
    // Holds the standardized paths already taken. A path reached again, through another root or
    // the catalogue, keeps its first category and reason. The bundle is entered first, so it can't
    // come up again as a leftover.
    std::set<std::string> claimed{standardizedPath(app.bundleURL)};
    std::vector<LeftoverMatch> matches{{app.bundleURL, UninstallCategory::bundle, MatchReason::appBundle}};
    const std::optional<std::string> identifier =
        app.bundleID && !app.bundleID->empty() ? std::optional(lowercased(*app.bundleID)) : std::nullopt;
    const auto name = lowercased(app.name);

    for (const auto& root : AppUninstallScanPolicy::leftoverSearchRoots(places_.home)) {
        if (stop.stop_requested()) return std::nullopt;
        std::shared_ptr<const RootListing> listing;
        bool listed = false;
        if (rootListings) {
            if (const auto found = rootListings->entriesByRoot.find(root.url.string());
                found != rootListings->entriesByRoot.end()) {
                // A null entry means the root is known to be unlistable and is skipped; a root
                // with no entry is listed below.
                if (!found->second) continue;
                listing = found->second;
                listed = true;
            }
        }
        if (!listed) {
            listing = RootListing::list(root.url, root.category);
            if (!listing) continue;
        }
        for (const auto index : listing->candidates(identifier, name)) {
            const auto url = listing->entry(index);
            // The name goes in with its letter case as found, because the group rules look for
            // team identifiers in upper case.
            const auto reason =
                AppUninstallScanPolicy::matchReason(url.filename().string(), root.category, app, catalog_);
            if (!reason) continue;
            auto path = standardizedPath(url);
            if (claimed.contains(path)) continue;
            if (!AppUninstallScanPolicy::isEligibleForUninstallDeletion(url, places_, catalog_)) continue;
            claimed.insert(std::move(path));
            matches.push_back({url, root.category, *reason});
        }
    }

    // Catalogue folders come last, so one that a root already yielded keeps the stronger or more
    // specific reason it was found with.
    for (const auto& folder : catalogFolders(app, places_.home, catalog_)) {
        auto path = standardizedPath(folder);
        if (claimed.contains(path)) continue;
        if (!AppUninstallScanPolicy::isEligibleForUninstallDeletion(folder, places_, catalog_)) continue;
        claimed.insert(std::move(path));
        matches.push_back({folder, UninstallCategory::homeFolderData, MatchReason::dotFolderCatalog});
    }
    return matches;
}

std::vector<AppUninstallScanner::LeftoverMatch> AppUninstallScanner::linuxLeftoverMatches(
    const InstalledApp& app) const {
    std::vector<LeftoverMatch> matches;
    for (const auto& leftover : LinuxApps::leftovers(app, LinuxApps::Homes::of(places_.home))) {
        // The app itself goes by its ownership (the Trash or flatpak); every
        // other item passes the guard that runs again before it moves.
        if (leftover.category != UninstallCategory::bundle &&
            !AppUninstallScanPolicy::isEligibleForUninstallDeletion(leftover.url, places_, catalog_))
            continue;
        matches.push_back({leftover.url, leftover.category, leftover.reason, leftover.mayStartTicked});
    }
    return matches;
}

// Nothing is sent until every match has been measured. When the bundle's size is already known,
// the bundle is left out of the measuring, which spares a walk through it.
void AppUninstallScanner::runLeftoverScan(const InstalledApp& app, std::optional<int64_t> knownBundleBytes,
                                          const std::optional<LeftoverRootListings>& rootListings,
                                          EventStream<UninstallItem>::Sink& sink) const {
    const auto matches = leftoverMatches(app, rootListings, sink.stopToken());
    if (!matches) return;
    std::vector<fs::path> measured;
    for (const auto& match : *matches)
        if (!knownBundleBytes || match.category != UninstallCategory::bundle) measured.push_back(match.url);
    const auto sizes =
        FolderSizing::directorySizes(measured, FolderSizing::Split::adaptive, false, {}, {}, sink.stopToken());
    for (const auto& match : *matches) {
        if (sink.isCancelled()) return;
        UninstallItem item;
        item.path = match.url;
        if (match.category == UninstallCategory::bundle && knownBundleBytes) {
            item.sizeBytes = *knownBundleBytes;
        } else {
            // Sizes are keyed by standardized path, so the lookup must use the same form. A path
            // without a result is still offered, with size 0.
            const auto size = sizes.find(standardizedPath(match.url));
            item.sizeBytes = size == sizes.end() ? 0 : size->second;
        }
        item.category = match.category;
        item.safetyInfo = AppUninstallScanPolicy::safetyInfo(match.reason, match.category, match.url, app.name);
        if (match.category == UninstallCategory::bundle && app.linuxInstall && app.linuxInstall->isFlatpak())
            item.safetyInfo.explanation =
                localized("The Flatpak application. Flatpak removes it itself; it does not go to the Trash.");
        item.matchReason = match.reason;
        // A match by name, a catalogue or a ledger is the user's to confirm:
        // only what carries the app's own identity starts ticked.
        item.isSelected = match.mayStartTicked && isHighConfidence(match.reason) &&
                          match.category != UninstallCategory::homeFolderData;
        if (!sink.send(std::move(item))) return;
    }
}

EventStream<UninstallItem> AppUninstallScanner::leftoverStream(const InstalledApp& app,
                                                               std::optional<int64_t> knownBundleBytes,
                                                               std::optional<LeftoverRootListings> rootListings) const {
    // The work captures copies of the scanner and the app, so the stream does not depend on the
    // caller's objects staying alive. Copied listings still share their RootListings through the
    // shared pointers.
    return EventStream<UninstallItem>::make(
        [scanner = *this, app, knownBundleBytes,
         rootListings = std::move(rootListings)](EventStream<UninstallItem>::Sink& sink) {
            scanner.runLeftoverScan(app, knownBundleBytes, rootListings, sink);
        });
}

}  // namespace vantorel
