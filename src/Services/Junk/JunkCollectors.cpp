/*
 * Turns the locations of each junk phase into rows with a headline, an explanation and a size of
 * 0. The const collectors build `Offered` values and claim nothing, which lets app folders be read
 * on several threads; their results reach `deliver` in batches on the calling thread. The other
 * collectors claim each path in `collectedPaths` before they return its item, so a location taken
 * by an earlier phase is left out and the order of the phases decides which one shows it.
 */
#include <algorithm>

#include "Platform/PlatformRoots.h"
#include "Platform/ProgramLocations.h"
#include "Services/Junk/InOrderOnThreads.h"
#include "Services/Junk/JunkScan.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "Services/Safety/FileChecks.h"
#include "Services/Safety/JunkLocations.h"
#include "Services/Verdicts/ExplanationDatabase.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;
namespace Paths = CacheDiscoveryPaths;

// Cuts the prefixes wherever they occur, not only at the start: "com.google.Chrome" becomes
// "Chrome Cache". Each search starts again from the front until none is found, and it ends because
// every cut shortens the name.
std::string applicationSupportHeadline(std::string_view appFolderName) {
    std::string name(appFolderName);
    for (const std::string_view prefix : {"company.thebrowser.", "com.google.", "com.apple."})
        for (auto found = name.find(prefix); found != std::string::npos; found = name.find(prefix))
            name.erase(found, prefix.size());
    return name + " Cache";
}

// Answers the component right after the first one named exactly "Containers":
// ".../Library/Containers/com.example.app/Data" gives "com.example.app". "Group Containers" does
// not match, since whole components are compared.
std::optional<std::string> containerBundleID(const fs::path& url) {
    const fs::path standardized = standardizedPath(url);
    for (auto part = standardized.begin(); part != standardized.end(); ++part) {
        if (*part != "Containers") continue;
        // The iterator has to be tested again after this step, because a path may end in
        // "Containers".
        if (++part == standardized.end()) return std::nullopt;
        return part->string();
    }
    return std::nullopt;
}

// `crashReportItem` reports a location even when its path is already taken, so
// `applicationLogItems` has to skip this folder by name; otherwise it could show up in both
// phases.
std::vector<std::pair<std::string, fs::path>> systemJunkLocations(const fs::path& home) {
    return {{localized("Crash Reports"), home / "Library/Logs/DiagnosticReports"}};
}

void JunkScan::applicationSupportCacheItems(const Deliver& deliver) const {
    appFolderCacheItems(home_ / "Library/Application Support", false, deliver);
}

void JunkScan::configHomeCacheItems(const Deliver& deliver) const {
    const auto configHome = ProgramLocations::guardedBase(ProgramLocations::Base::configHome, PlatformRoots::current());
    if (configHome) appFolderCacheItems(*configHome, true, deliver);
}

std::vector<JunkScan::Offered> JunkScan::flatpakCacheItems() const {
    std::vector<Offered> items;
    auto apps = Paths::visibleEntries(ProgramLocations::flatpakAppsFolder(PlatformRoots::current()));
    if (!apps) return items;
    // Sorted so that the rows do not depend on the order the directory is listed in.
    std::sort(apps->begin(), apps->end());
    for (const auto& app : *apps) {
        if (!isReadable(app) || !FileChecks::isRealFolder(app)) continue;
        const auto appID = app.filename().string();
        const auto cache = app / "cache";
        if (FileChecks::isRealFolder(cache))
            if (auto item = offeredItemAtDiscoveredPath(cache, appID + " Cache", appID, std::nullopt))
                items.push_back(std::move(*item));
        // An app's own config folder is read like a config home, in the Linux layout, and its
        // items follow that app's cache.
        if (FileChecks::isRealFolder(app / "config"))
            for (auto& item : appFolderCacheItems(app / "config", true)) items.push_back(std::move(item));
    }
    return items;
}

// Delivers one batch per app folder that has caches. After a cancel the remaining folders are
// simply not delivered; the answer of `inOrderOnThreads` is not passed on.
void JunkScan::appFolderCacheItems(const fs::path& root, bool linuxLayout, const Deliver& deliver) const {
    const auto folders = Paths::visibleListedEntries(root);
    if (!folders) return;
    // Each app folder costs a few dozen status calls, and a config home holds
    // hundreds: they are read on several threads and kept in listing order.
    inOrderOnThreads<std::vector<Offered>>(
        folders->size(), discoveryThreads, sink_.stopToken(),
        [&](std::size_t index) {
            const auto& entry = (*folders)[index];
            return appFolderCacheItemsOf(entry, root / entry.name, linuxLayout);
        },
        [&](std::vector<Offered> found) {
            if (!found.empty()) deliver(std::move(found));
        });
}

std::vector<JunkScan::Offered> JunkScan::appFolderCacheItems(const fs::path& root, bool linuxLayout) const {
    std::vector<Offered> items;
    // The batches arrive one after another on this thread, so the list needs no lock.
    appFolderCacheItems(root, linuxLayout, [&](std::vector<Offered> found) {
        for (auto& item : found) items.push_back(std::move(item));
    });
    return items;
}

// Runs on several threads at once, so it must not touch `collectedPaths` or other state that
// changes; each `Offered` carries its standardized path for claiming later.
std::vector<JunkScan::Offered> JunkScan::appFolderCacheItemsOf(const FileChecks::ListedEntry& entry,
                                                               const fs::path& folder, bool linuxLayout) const {
    std::vector<Offered> items;
    // On Linux the folder is named by the program's own spelling
    // ("google-chrome"); the table gives the name it is explained by.
    const auto name = linuxLayout ? ProgramLocations::configHomeExplanation(entry.name) : entry.name;
    // The exclusion is looked up by the explained name, not the one on disk, so in the Linux
    // layout both spellings have to agree through the table.
    if (!isReadable(folder) || !FileChecks::isRealFolder(entry, folder) ||
        Paths::excludedApplicationSupportRoots().contains(name))
        return items;
    // Every cache of one app folder shares one definition key, so the
    // store shows them as one row: the database's, or one made from the name.
    const auto groupKey = ExplanationDatabase::definitionKey(name)
                              ? std::nullopt
                              : std::optional(Paths::applicationSupportGroupKey(name));
    const auto headline = applicationSupportHeadline(name);
    for (auto& url : Paths::applicationSupportCacheURLs(folder, access_, linuxLayout))
        if (auto item = offeredItemAtDiscoveredPath(std::move(url), headline, name, groupKey))
            items.push_back(std::move(*item));
    return items;
}

std::vector<CacheItem> JunkScan::knownCacheItems() {
    std::vector<CacheItem> items;
    for (const auto& entry : Paths::knownCacheEntries()) {
        // Skipped before the path is even built, so a limited scan never touches such a location.
        if (access_ == ScanAccess::limited && entry.needsFullAccess) continue;
        const auto url = home_ / entry.relative;
        if (!isReadable(url) || !FileChecks::existsAsFolder(url)) continue;
        const std::string key(entry.key);
        // The key serves both as the offered headline and as the name the explanation is looked up
        // by.
        if (auto item = cacheItemAtDiscoveredPath(url, key, key, std::nullopt)) items.push_back(std::move(*item));
    }
    return items;
}

// Readability, exclusions and taken paths are all checked in `cacheItemAtDiscoveredPath`, so a
// path listed twice gives one row.
std::vector<CacheItem> JunkScan::mediaCacheItems(const std::vector<Paths::MediaCacheURL>& caches) {
    std::vector<CacheItem> items;
    for (const auto& cache : caches)
        if (auto item = cacheItemAtDiscoveredPath(cache.url, cache.headline, cache.key, std::nullopt))
            items.push_back(std::move(*item));
    return items;
}

std::vector<CacheItem> JunkScan::adobeMediaCacheItems() {
    return mediaCacheItems(Paths::adobeMediaCacheURLs(home_, access_));
}

std::vector<CacheItem> JunkScan::telegramMediaCacheItems() {
    // The search gets no access level here; `isReadable` still applies it to each path found.
    return mediaCacheItems(Paths::telegramMediaCacheURLs(home_));
}

// `installedAppName` reads the map of installed apps without filling it, so `readInstalledApps`
// must have run before this.
void JunkScan::allContainerCacheItems(const Deliver& deliver) const {
    std::vector<Offered> items;
    for (auto& url : Paths::containerCacheURLs(home_)) {
        // A cancel also drops the items gathered since the last batch.
        if (isCancelled()) return;
        // Copied out before `url` is moved into the item below.
        const auto last = url.filename().string();
        const auto bundleID = containerBundleID(url).value_or(last);
        const auto appName = installedAppName(bundleID).value_or(bundleID);
        // For an app named Foo, a folder "Caches" is titled "Foo Cache" and explained by the
        // bundle identifier, while a folder "tmp" is titled "Foo tmp" and explained by "tmp".
        const bool isCachesFolder = last == "Caches";
        const auto headline = isCachesFolder ? appName + " Cache" : appName + " " + last;
        const auto& folderName = isCachesFolder ? bundleID : last;
        if (auto item = offeredItemAtDiscoveredPath(std::move(url), headline, folderName, std::nullopt))
            items.push_back(std::move(*item));
        // The exchange leaves an empty list for the next batch, so when the last batch is exactly
        // full nothing remains to deliver after the loop.
        if (items.size() == announcedTogether) deliver(std::exchange(items, {}));
    }
    if (!items.empty()) deliver(std::move(items));
}

std::vector<CacheItem> JunkScan::staleChromiumFrameworkItems() {
    std::vector<CacheItem> items;
    for (const auto& url : Paths::staleChromiumFrameworkVersionURLs()) {
        if (!isReadable(url)) continue;
        const auto browser = Paths::chromiumBrowserAppName(url);
        const auto title = browser + " Old Version " + url.filename().string();
        // Claimed directly because this row brings its own safety text instead of going through
        // `cacheItemAtDiscoveredPath`. The claim comes after the readability test, so an
        // unreadable version does not use up its path.
        if (!claim(url)) continue;
        // An old version may still be loaded by a running browser, so it is
        // never "Safe to Clean" whatever the database says.
        SafetyInfo safetyInfo{
            SafetyLevel::medium,
            title,
            formatLocalized("An unused leftover Chromium framework in %@. Relaunch the browser to clean versions "
                            "still loaded; relaunching also removes old ones.",
                            {browser}),
            formatLocalized("Quit and relaunch %@. If it still fails to open, reinstall it from the vendor.",
                            {browser}),
            std::nullopt,
        };
        CacheLocation location{url, 0, FolderSizing::contentModificationDate(url), "stale-browser-framework"};
        items.emplace_back(std::nullopt, std::move(location), title, false, std::move(safetyInfo));
    }
    return items;
}

std::vector<CacheItem> JunkScan::applicationLogItems() {
    std::vector<CacheItem> items;
    const auto logs = home_ / "Library/Logs";
    if (!isReadable(logs)) return items;
    auto entries = Paths::visibleEntries(logs);
    if (!entries) return items;
    // Compared by the raw bytes of the file name, which gives the same order whatever the locale.
    std::sort(entries->begin(), entries->end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    const auto headline = localized("Application Logs");
    for (const auto& entry : *entries) {
        // Crash reports are a phase of their own.
        if (entry.filename() == "DiagnosticReports") continue;
        // Every entry gets the same headline and the name "Logs", so all of them share one
        // explanation.
        if (auto item = cacheItemAtDiscoveredPath(entry, headline, "Logs", std::nullopt))
            items.push_back(std::move(*item));
    }
    return items;
}

std::vector<CacheItem> JunkScan::macOSInstallerItems() {
    std::vector<CacheItem> items;
    // The stem drops the extension: "Install macOS.app" is titled "Install macOS".
    for (const auto& url : Paths::macOSInstallerURLs(PlatformRoots::current().applications))
        if (auto item = cacheItemAtDiscoveredPath(url, url.stem().string(), "macOS Installer", std::nullopt))
            items.push_back(std::move(*item));
    return items;
}

std::vector<CacheItem> JunkScan::macOSInstallLeftoverItems() {
    std::vector<CacheItem> items;
    const auto root = MacOSInstallLeftovers::root();
    // One verdict covers the whole root: unless it counts as a leftover now, none of its entries
    // is offered.
    if (!MacOSInstallLeftovers::isLeftover(root, MacOSInstallLeftovers::systemVersionFile(),
                                           MacOSInstallLeftovers::installHistoryFile(), now()))
        return items;
    const auto headline = localized("Leftover macOS update files");
    for (const auto& url : MacOSInstallLeftovers::entries(root))
        if (auto item = cacheItemAtDiscoveredPath(url, headline, "macOS Install Data", std::nullopt))
            items.push_back(std::move(*item));
    return items;
}

}  // namespace vantorel
