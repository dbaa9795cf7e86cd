#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Utilities/AsciiCase.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/StandardizedPath.h"

// The per-app leftover scan of the installed-app scanner: what an uninstall
// of one app offers, matched by the uninstall policy and measured in one
// batch.
namespace vantorel {

namespace fs = std::filesystem;

namespace {

// The visible names of a folder in listing order; none when it cannot be
// listed.
std::optional<std::vector<std::string>> visibleNames(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(dir))
        if (item->d_name[0] != '.') names.emplace_back(item->d_name);
    ::closedir(dir);
    return names;
}

bool isLaunchJobCategory(UninstallCategory category) {
    return category == UninstallCategory::launchAgents || category == UninstallCategory::launchDaemons;
}

// The identifiers a group container's lower-cased name could be the group of:
// after "group.", after a first piece, and after a first piece and "group.".
std::vector<std::string> groupIdentifiers(const std::string& lower) {
    std::vector<std::string> identifiers;
    if (lower.starts_with("group.")) identifiers.push_back(lower.substr(6));
    if (const auto dot = lower.find('.'); dot != std::string::npos) {
        auto rest = lower.substr(dot + 1);
        if (rest.starts_with("group.")) identifiers.push_back(rest.substr(6));
        identifiers.push_back(std::move(rest));
    }
    return identifiers;
}

void appendAll(std::vector<uint32_t>& into, const std::unordered_map<std::string, std::vector<uint32_t>>& index,
               const std::string& key) {
    if (const auto found = index.find(key); found != index.end())
        into.insert(into.end(), found->second.begin(), found->second.end());
}

}  // namespace

AppUninstallScanner::RootListing::RootListing(const fs::path& root, std::vector<std::string> names,
                                              UninstallCategory category)
    : category_(category) {
    entries_.reserve(names.size());
    byName_.reserve(names.size());
    for (uint32_t i = 0; i < names.size(); ++i) {
        auto lower = lowercased(names[i]);
        if (category_ == UninstallCategory::groupContainers)
            for (auto& identifier : groupIdentifiers(lower)) byGroupIdentifier_[std::move(identifier)].push_back(i);
        if (isLaunchJobCategory(category_)) sortedNames_.emplace_back(lower, i);
        byName_[std::move(lower)].push_back(i);
        entries_.push_back(root / std::move(names[i]));
    }
    std::sort(sortedNames_.begin(), sortedNames_.end());
}

std::vector<uint32_t> AppUninstallScanner::RootListing::candidates(const std::optional<std::string>& identifier,
                                                                   const std::string& name) const {
    std::vector<uint32_t> found;
    if (identifier) {
        for (const char* suffix : {"", ".plist", ".savedstate", ".binarycookies"})
            appendAll(found, byName_, *identifier + suffix);
        if (isLaunchJobCategory(category_)) {
            const std::string prefix = *identifier + ".";
            for (auto it = std::lower_bound(sortedNames_.begin(), sortedNames_.end(), std::pair{prefix, uint32_t{0}});
                 it != sortedNames_.end() && it->first.starts_with(prefix); ++it)
                found.push_back(it->second);
        }
        if (category_ == UninstallCategory::groupContainers) appendAll(found, byGroupIdentifier_, *identifier);
    }
    appendAll(found, byName_, name);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

AppUninstallScanner::LeftoverRootListings AppUninstallScanner::listLeftoverRoots() const {
    LeftoverRootListings listings;
    for (const auto& root : AppUninstallScanPolicy::leftoverSearchRoots(places_.home))
        if (auto names = visibleNames(root.url))
            listings.entriesByRoot[root.url.string()] =
                std::make_shared<const RootListing>(root.url, std::move(*names), root.category);
    return listings;
}

std::vector<fs::path> AppUninstallScanner::catalogFolders(const InstalledApp& app, const fs::path& home,
                                                          const AppDotFolderCatalog& catalog) {
    std::vector<fs::path> folders;
    if (!app.bundleID || app.bundleID->empty()) return folders;
    const auto identifier = lowercased(*app.bundleID);
    for (const auto& entry : catalog.entries()) {
        if (lowercased(entry.bundleID) != identifier) continue;
        for (const auto& folder : entry.folders) {
            const auto url = AppDotFolderCatalog::url(folder, home);
            struct stat status {};
            if (!url || ::lstat(url->c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
            folders.push_back(*url);
        }
    }
    return folders;
}

std::optional<std::vector<AppUninstallScanner::LeftoverMatch>> AppUninstallScanner::leftoverMatches(
    const InstalledApp& app, const std::optional<LeftoverRootListings>& rootListings, std::stop_token stop) const {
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
                if (!found->second) continue;
                listing = found->second;
                listed = true;
            }
        }
        if (!listed) {
            auto names = visibleNames(root.url);
            if (!names) continue;
            listing = std::make_shared<const RootListing>(root.url, std::move(*names), root.category);
        }
        for (const auto index : listing->candidates(identifier, name)) {
            const auto& url = listing->entries()[index];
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

    for (const auto& folder : catalogFolders(app, places_.home, catalog_)) {
        auto path = standardizedPath(folder);
        if (claimed.contains(path)) continue;
        if (!AppUninstallScanPolicy::isEligibleForUninstallDeletion(folder, places_, catalog_)) continue;
        claimed.insert(std::move(path));
        matches.push_back({folder, UninstallCategory::homeFolderData, MatchReason::dotFolderCatalog});
    }
    return matches;
}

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
            const auto size = sizes.find(standardizedPath(match.url));
            item.sizeBytes = size == sizes.end() ? 0 : size->second;
        }
        item.category = match.category;
        item.safetyInfo = AppUninstallScanPolicy::safetyInfo(match.reason, match.category, match.url, app.name);
        item.matchReason = match.reason;
        item.isSelected = match.category != UninstallCategory::homeFolderData;
        if (!sink.send(std::move(item))) return;
    }
}

EventStream<UninstallItem> AppUninstallScanner::leftoverStream(const InstalledApp& app,
                                                               std::optional<int64_t> knownBundleBytes,
                                                               std::optional<LeftoverRootListings> rootListings) const {
    return EventStream<UninstallItem>::make(
        [scanner = *this, app, knownBundleBytes,
         rootListings = std::move(rootListings)](EventStream<UninstallItem>::Sink& sink) {
            scanner.runLeftoverScan(app, knownBundleBytes, rootListings, sink);
        });
}

}  // namespace vantorel
