#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "Platform/AppBundles.h"
#include "Platform/FileDate.h"
#include "Services/Junk/JunkScan.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/JunkLocations.h"
#include "Services/Safety/PolicyContext.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Services/Verdicts/ExplanationDatabase.h"
#include "Services/Verdicts/ExplanationResolver.h"
#include "Utilities/Formatting.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// All updater download folders of Electron apps share one explanation.
constexpr const char* electronUpdaterName = "Electron Updater Downloads";

// The row title is whatever headline the verdict settled on: the user's
// override, the database's name or the friendly name the scan offered.
CacheItem junkItem(std::optional<std::string> definitionKey, CacheLocation location, SafetyInfo safetyInfo) {
    auto appName = safetyInfo.headline;
    return CacheItem(std::move(definitionKey), std::move(location), std::move(appName), false, std::move(safetyInfo),
                     ReinstallSafetyStatus::notApplicable, GitWorktreeStatus::unknown);
}

// The same for a location whose standardized path the scan has at hand.
CacheItem junkItem(std::optional<std::string> definitionKey, CacheLocation location, std::string standardized,
                   SafetyInfo safetyInfo) {
    auto appName = safetyInfo.headline;
    return CacheItem::found(std::move(definitionKey), std::move(location), std::move(standardized), std::move(appName),
                            std::move(safetyInfo));
}

}  // namespace

bool JunkScan::isReadable(const fs::path& url) const {
    return ProtectedLocations::isReadable(url, access_, home_);
}

bool JunkScan::isOfferedAndNotExcluded(const fs::path& url) {
    return DeletionSafetyPolicy::isOfferedForCleanup(url) && !ExcludedPathsStore::isExcluded(url);
}

bool JunkScan::isOfferedAndNotExcluded(const fs::path& url, const std::string& standardized) {
    return DeletionSafetyPolicy::isOfferedStandardizedForCleanup(url, standardized) &&
           !ExcludedPathsStore::isExcluded(url);
}

bool JunkScan::claim(const fs::path& url) {
    auto path = standardizedPath(url);
    // Taken paths are asked first only because it is the cheapest test; a
    // path is taken only once every test passed, so a rejected location
    // stays free for a later phase.
    if (collectedPaths().contains(path) || !isOfferedAndNotExcluded(url)) return false;
    collectedPaths().insert(std::move(path));
    return true;
}

void JunkScan::readInstalledApps() {
    if (installedAppNames_) return;
    // In the registry's order, so the first bundle with an identifier
    // names it, as a lookup of that one identifier would.
    installedAppNames_.emplace();
    for (const auto& bundle : AppRegistry::installedApplications())
        if (const auto id = AppBundles::bundleIdentifier(bundle))
            installedAppNames_->emplace(DeletionSafetyPolicy::lowercased(*id),
                                        appNameWithoutExtension(bundle.filename().string()));
}

std::optional<std::string> JunkScan::appDisplayName(const std::string& bundleID) {
    readInstalledApps();
    return installedAppName(bundleID);
}

std::optional<std::string> JunkScan::installedAppName(const std::string& bundleID) const {
    const auto found = installedAppNames_->find(DeletionSafetyPolicy::lowercased(bundleID));
    if (found == installedAppNames_->end()) return std::nullopt;
    return found->second;
}

std::optional<CacheItem> JunkScan::cacheItemAtDiscoveredPath(const fs::path& url, const std::string& headline,
                                                             const std::string& folderName,
                                                             const std::optional<std::string>& groupKey) {
    // Taken paths are asked first only because it is the cheapest test.
    if (collectedPaths().contains(standardizedPath(url))) return std::nullopt;
    auto offered = offeredItemAtDiscoveredPath(url, headline, folderName, groupKey);
    if (!offered || !take(std::move(offered->path))) return std::nullopt;
    return std::move(offered->item);
}

std::optional<JunkScan::Offered> JunkScan::offeredItemAtDiscoveredPath(
    fs::path url, const std::string& headline, const std::string& folderName,
    const std::optional<std::string>& groupKey) const {
    if (!isReadable(url)) return std::nullopt;
    // Standardized once: the rules, the row and the taken paths all key the
    // location by this form.
    auto standardized = standardizedPath(url);
    if (!isOfferedAndNotExcluded(url, standardized)) return std::nullopt;
    // The date follows with the size: the walk that measures the location
    // reads its status first, so reading it here too costs a status call
    // per finding for nothing.
    auto safetyInfo = ExplanationResolver::initialSafetyForStandardizedPath(folderName, headline, standardized);
    auto definitionKey = groupKey ? groupKey : ExplanationDatabase::definitionKey(folderName);
    auto item = junkItem(std::move(definitionKey), CacheLocation{std::move(url), 0, distantPast(), folderName},
                         standardized, std::move(safetyInfo));
    return Offered{std::move(standardized), std::move(item)};
}

std::optional<JunkScan::Offered> JunkScan::offeredCacheItem(const Descriptor& folder,
                                                            const FileChecks::ListedEntry& listed,
                                                            fs::path entry) const {
    if (!isReadable(entry)) return std::nullopt;
    // Plain files lying directly in the caches folder are never reported,
    // nor is a link to a folder. The listing's type says so for nearly every
    // entry; the date follows with the size, from the walk's own status read.
    Date lastModified = distantPast();
    if (listed.type == DT_UNKNOWN) {
        struct stat status {};
        const int read = folder.valid() ? ::fstatat(folder.get(), listed.name.c_str(), &status, AT_SYMLINK_NOFOLLOW)
                                        : ::lstat(entry.c_str(), &status);
        if (read != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
        lastModified = fileDate(status.st_mtim);
    } else if (listed.type != DT_DIR) {
        return std::nullopt;
    }
    // The listed name is the entry's last component: no path is parsed for it.
    const std::string& folderName = listed.name;
    if (CacheScanner::excludedFromGeneralScan().contains(folderName)) return std::nullopt;
    // A Spotify cache that holds downloaded tracks is the user's music.
    if (folderName == "com.spotify.client" &&
        DeletionSafetyPolicy::spotifyHasOfflineTrackFiles(DeletionSafetyPolicy::cachedHomePath()))
        return std::nullopt;
    auto standardized = standardizedPath(entry);
    if (!isOfferedAndNotExcluded(entry, standardized)) return std::nullopt;
    const auto appName = installedAppName(folderName);
    const std::string explanationName =
        CacheDiscoveryPaths::isElectronUpdaterCache(entry, folderName) ? electronUpdaterName : folderName;
    auto safetyInfo = ExplanationResolver::initialSafetyForStandardizedPath(explanationName,
                                                                            appName.value_or(folderName), standardized);
    auto item =
        junkItem(ExplanationDatabase::definitionKey(explanationName),
                 CacheLocation{std::move(entry), 0, lastModified, folderName}, standardized, std::move(safetyInfo));
    return Offered{std::move(standardized), std::move(item)};
}

bool JunkScan::take(std::string path) {
    return collectedPaths().insert(std::move(path)).second;
}

std::unordered_set<std::string>& JunkScan::collectedPaths() {
    if (!collectedPaths_) {
        const auto claimed = developerClaims_.get();
        collectedPaths_.emplace(claimed.begin(), claimed.end());
    }
    return *collectedPaths_;
}

std::optional<CacheItem> JunkScan::cacheHomeItem(const fs::path& entry, const std::string& explanationName) {
    if (!isReadable(entry)) return std::nullopt;
    // A link is never an entry, nor is a plain file.
    struct stat status {};
    if (::lstat(entry.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    if (!claim(entry)) return std::nullopt;
    const auto folderName = entry.filename().string();
    const Date lastModified = fileDate(status.st_mtim);
    auto safetyInfo = ExplanationResolver::initialSafetyForCacheFolder(explanationName, folderName, entry);
    return junkItem(ExplanationDatabase::definitionKey(explanationName),
                    CacheLocation{entry, 0, lastModified, folderName}, std::move(safetyInfo));
}

std::optional<CacheItem> JunkScan::crashReportItem(const std::string& displayName, const fs::path& url) {
    if (!isReadable(url)) return std::nullopt;
    const fs::path standardized = standardizedPath(url);
    struct stat status {};
    if (::stat(standardized.c_str(), &status) != 0) return std::nullopt;
    // Reported whether or not another phase took the path; the date follows
    // with the size.
    if (!isOfferedAndNotExcluded(standardized)) return std::nullopt;
    const auto folderName = standardized.filename().string();
    auto safetyInfo = ExplanationResolver::initialSafetyForCacheFolder(folderName, displayName, standardized);
    return junkItem(ExplanationDatabase::definitionKey(folderName),
                    CacheLocation{standardized, 0, distantPast(), folderName}, std::move(safetyInfo));
}

}  // namespace vantorel
