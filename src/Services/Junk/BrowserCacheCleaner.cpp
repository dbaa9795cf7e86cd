/*
 * Finds installed browsers, works out which cache folders belong to each, and moves chosen ones to
 * the Trash. installedBrowsers gathers applications and desktop entries and asks folders for the
 * caches of each identifier; folders builds candidate paths from the tables and keeps those that
 * pass the filter. clean takes the listed entries and calls folders again right before moving
 * anything, so a listing that has gone stale cannot decide by itself what is moved. The tables are
 * fixed and no other state is kept between calls.
 */
#include "Services/Junk/BrowserCacheCleaner.h"

#include <algorithm>
#include <set>

#include "Platform/AppBundles.h"
#include "Platform/PlatformRoots.h"
#include "Platform/ProgramLocations.h"
#include "Platform/Trash.h"
#include "Services/Safety/CacheDiscoveryPaths.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/FileChecks.h"
#include "Services/Safety/PolicyContext.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/Formatting.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::BrowserCacheCleaner {
namespace {

namespace fs = std::filesystem;

// Slashes are excluded because an identifier is later used as a path component, and a dot or
// hyphen may not come first, which rules out "..".
bool isIdentifierCharacter(char c, bool first) {
    const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    return alphanumeric || (!first && (c == '.' || c == '-'));
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A missing Info dictionary, or a display name that is absent or not a string, falls back to the
// file name without its extension.
std::string displayName(const fs::path& application) {
    if (const auto info = AppBundles::infoDictionary(application)) {
        const auto name = info->find("CFBundleDisplayName");
        if (name != info->end() && name->is_string()) return name->get<std::string>();
    }
    return appNameWithoutExtension(application.filename().string());
}

// Real folders below the home folder with no symbolic link on their path:
// what a link points to is never moved, wherever it leads.
bool passesSafetyFilter(const fs::path& candidate, const std::string& root) {
    // The slash after the root matters: without it "/Users/ann2/x" would pass for the home
    // "/Users/ann". It also keeps the home folder itself out. The root must already be resolved,
    // or the comparison with the resolved path would refuse each candidate below a linked home.
    const auto path = standardizedPath(candidate);
    return path.starts_with(root + "/") && resolvedPath(path) == path && FileChecks::isRealFolder(path);
}

// The same browser's caches where Linux keeps them, for a desktop file id
// the program table knows.
void appendLinuxCandidates(const std::string& desktopID, std::vector<fs::path>& result) {
    // An identifier that the table does not know adds nothing, so the caller can pass any
    // identifier without asking about the platform.
    const auto locations = ProgramLocations::browserLocations(desktopID, PlatformRoots::current());
    if (!locations) return;
    // The cache folders the junk scan names in a user-data folder, no
    // fewer: after a clean no page may still list one of them.
    for (const auto& userData : locations->chromiumUserData)
        for (auto& cache : CacheDiscoveryPaths::chromiumUserDataCacheURLs(userData, ScanAccess::full))
            result.push_back(std::move(cache));
    // Chromium moves each profile's HTTP and script caches to the cache home.
    for (const auto& cacheHalf : locations->chromiumCacheHalf)
        for (const auto& profile : FileChecks::listNames(cacheHalf).value_or(std::vector<std::string>{})) {
            if (profile.starts_with(".")) continue;
            // "Cache" is a common folder name, so it is listed only when its layout is recognised.
            // "Code Cache" is added unchecked; if it does not exist, the filter in folders drops
            // it.
            if (CacheDiscoveryPaths::hasChromiumHTTPCacheLayout(cacheHalf / profile / "Cache"))
                result.push_back(cacheHalf / profile / "Cache");
            result.push_back(cacheHalf / profile / "Code Cache");
        }
    for (const auto& profiles : locations->geckoProfileRoots)
        for (const auto& profile : FileChecks::listNames(profiles).value_or(std::vector<std::string>{}))
            result.push_back(profiles / profile / "cache2");
}

// Builds paths without asking whether they exist, which is left to the filter in folders. The
// identifier goes into the paths as it is, so it must have been validated before.
std::vector<fs::path> candidates(const std::string& bundleID, const fs::path& root) {
    const auto library = root / "Library";
    const auto caches = library / "Caches";
    // These two places are tried for any identifier, including browsers that appear in neither
    // table below, such as Safari: the plain cache folder and the one inside the app's container.
    std::vector<fs::path> result{caches / bundleID,
                                 library / "Containers" / bundleID / "Data/Library/Caches" / bundleID};
    // A browser in this table has its user data under Application Support, for example
    // "Google/Chrome" for "com.google.Chrome"; the cache folders inside are named by the shared
    // discovery code.
    if (const auto userData = chromiumRoots().find(bundleID); userData != chromiumRoots().end()) {
        for (auto& cache : CacheDiscoveryPaths::chromiumUserDataCacheURLs(
                 library / "Application Support" / userData->second, ScanAccess::full))
            result.push_back(std::move(cache));
    }
    if (const auto gecko = geckoCacheRoots().find(bundleID); gecko != geckoCacheRoots().end()) {
        const auto profiles = caches / gecko->second / "Profiles";
        // Profile names are not known in advance, so the folder is listed; one that cannot be
        // listed counts as having no profiles.
        for (const auto& profile : FileChecks::listNames(profiles).value_or(std::vector<std::string>{}))
            result.push_back(profiles / profile / "cache2");
    }
    appendLinuxCandidates(bundleID, result);
    return result;
}

}  // namespace

// Serves twice in installedBrowsers: as the identifiers to look up, and as the list of apps
// accepted without declaring web links. An identifier added here without a row in one of the
// tables below gets no profile caches from them.
const std::vector<std::string_view>& browserIDs() {
    static const std::vector<std::string_view> ids{
        "com.apple.Safari",
        "com.apple.SafariTechnologyPreview",
        "com.google.Chrome",
        "com.google.Chrome.beta",
        "com.google.Chrome.dev",
        "com.google.Chrome.canary",
        "org.chromium.Chromium",
        "com.microsoft.edgemac",
        "com.microsoft.edgemac.Beta",
        "com.microsoft.edgemac.Dev",
        "com.microsoft.edgemac.Canary",
        "com.brave.Browser",
        "com.brave.Browser.beta",
        "com.brave.Browser.nightly",
        "com.vivaldi.Vivaldi",
        "company.thebrowser.Browser",
        "company.thebrowser.dia",
        "com.operasoftware.Opera",
        "com.operasoftware.OperaGX",
        "org.mozilla.firefox",
        "org.mozilla.firefoxdeveloperedition",
        "org.mozilla.nightly",
        "org.mozilla.firefoxbeta",
        "app.zen-browser.zen",
        "io.gitlab.librewolf-community",
        "net.waterfox.waterfox",
        "com.duckduckgo.macos.browser",
        "com.kagi.kagimacOS",
        "com.zoho.Ulaa",
    };
    return ids;
}

// The values are relative to "Library/Application Support" and must match the folder names on
// disk, which often differ from the identifier. Each release channel has a row of its own because
// its user data is separate.
const std::map<std::string_view, std::string_view>& chromiumRoots() {
    static const std::map<std::string_view, std::string_view> roots{
        {"com.google.Chrome", "Google/Chrome"},
        {"com.google.Chrome.beta", "Google/Chrome Beta"},
        {"com.google.Chrome.dev", "Google/Chrome Dev"},
        {"com.google.Chrome.canary", "Google/Chrome Canary"},
        {"org.chromium.Chromium", "Chromium"},
        {"com.microsoft.edgemac", "Microsoft Edge"},
        {"com.microsoft.edgemac.Beta", "Microsoft Edge Beta"},
        {"com.microsoft.edgemac.Dev", "Microsoft Edge Dev"},
        {"com.microsoft.edgemac.Canary", "Microsoft Edge Canary"},
        {"com.brave.Browser", "BraveSoftware/Brave-Browser"},
        {"com.brave.Browser.beta", "BraveSoftware/Brave-Browser-Beta"},
        {"com.brave.Browser.nightly", "BraveSoftware/Brave-Browser-Nightly"},
        {"com.vivaldi.Vivaldi", "Vivaldi"},
        {"company.thebrowser.Browser", "Arc/User Data"},
        {"company.thebrowser.dia", "Dia/User Data"},
        {"com.operasoftware.Opera", "com.operasoftware.Opera"},
        {"com.operasoftware.OperaGX", "com.operasoftware.OperaGX"},
        {"com.zoho.Ulaa", "Ulaa"},
    };
    return roots;
}

// The values are relative to "Library/Caches". The four Firefox editions share one folder, so with
// two of them installed both entries list the same profile caches; clean copes with such repeats.
const std::map<std::string_view, std::string_view>& geckoCacheRoots() {
    static const std::map<std::string_view, std::string_view> roots{
        {"org.mozilla.firefox", "Firefox"},    {"org.mozilla.firefoxdeveloperedition", "Firefox"},
        {"org.mozilla.nightly", "Firefox"},    {"org.mozilla.firefoxbeta", "Firefox"},
        {"app.zen-browser.zen", "zen"},        {"io.gitlab.librewolf-community", "LibreWolf"},
        {"net.waterfox.waterfox", "Waterfox"},
    };
    return roots;
}

// Guards everything that builds a path from an identifier: "com.google.Chrome" passes, while an
// empty text, "../x", "a/b" or a name with an underscore does not.
bool isValidBundleIdentifier(std::string_view bundleID) {
    if (bundleID.empty()) return false;
    for (std::size_t i = 0; i < bundleID.size(); ++i)
        if (!isIdentifierCharacter(bundleID[i], i == 0)) return false;
    return true;
}

// Both names are lower-cased first so that case does not decide the order. Equal names give false
// in both directions, as the sort requires of its comparison.
bool precedesInFinderOrder(std::string_view a, std::string_view b) {
    return DeletionSafetyPolicy::compareNumerically(DeletionSafetyPolicy::lowercased(a),
                                                    DeletionSafetyPolicy::lowercased(b)) < 0;
}

// Collects from three sources into one map by identifier: known identifiers, handlers of https
// links, and desktop entries. The handlers bring in browsers that the fixed list does not name;
// the repeats this causes collapse in the map.
std::vector<BrowserCacheEntry> installedBrowsers() {
    std::vector<fs::path> applications;
    // One index serves all the lookups below, those by identifier and the one by link scheme.
    const AppRegistry::Index registry;
    for (const auto id : browserIDs())
        for (auto& application : registry.applicationURLs(std::string(id)))
            applications.push_back(std::move(application));
    for (auto& handler : registry.applicationsToOpen("https")) applications.push_back(std::move(handler));

    const auto& roots = PlatformRoots::current();
    const auto home = roots.home;
    // Desktop entries go in first and application bundles afterwards, so a bundle replaces a
    // desktop entry with the same identifier.
    std::map<std::string, BrowserCacheEntry> byID;
    // Linux: a desktop entry the table knows, or one that opens both http
    // and https links. Flatpak browsers keep their caches in their own homes.
    for (const auto& entry : DesktopEntries::installed(roots.dataHome, roots.dataDirs)) {
        const bool known = ProgramLocations::browserOfDesktopEntry(entry.id).has_value();
        // Both schemes are asked for because other programs may register for one of them; an
        // unknown entry that declares https alone is left out.
        if (!known && !(entry.declares("x-scheme-handler/http") && entry.declares("x-scheme-handler/https"))) continue;
        // folders would return nothing for a malformed identifier anyway, but the check here keeps
        // the browser out of the list altogether.
        if (!isValidBundleIdentifier(entry.id) || entry.file.native().find("/flatpak/exports/") != std::string::npos)
            continue;
        byID.insert_or_assign(entry.id, BrowserCacheEntry{entry.id, entry.name, entry.file, folders(entry.id, home)});
    }
    for (const auto& application : applications) {
        // A bundle without a readable identifier is dropped, since the identifier is both the map
        // key and the start of each cache path.
        const auto id = AppBundles::bundleIdentifier(application);
        if (!id || !isValidBundleIdentifier(*id)) continue;
        const bool known = std::find(browserIDs().begin(), browserIDs().end(), *id) != browserIDs().end();
        // An https handler is not taken for a browser just because the system offers it: unless
        // its identifier is in the list, the bundle itself must declare http and https.
        const auto schemes = AppRegistry::declaredURLSchemes(application);
        if (!known && !(contains(schemes, "http") && contains(schemes, "https"))) continue;
        // The copy met last wins.
        byID.insert_or_assign(*id, BrowserCacheEntry{*id, displayName(application), application, folders(*id, home)});
    }
    std::vector<BrowserCacheEntry> entries;
    // The entries leave the map in identifier order, and the stable sort keeps that order between
    // equal names, so the list does not shift from one call to the next.
    for (auto& [id, entry] : byID) entries.push_back(std::move(entry));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return precedesInFinderOrder(a.name, b.name); });
    return entries;
}

// Touches nothing, so it can serve the listing and the check in clean alike. An invalid identifier
// or a browser without caches gives an empty list, and each path returned is in standardized form.
std::vector<fs::path> folders(const std::string& bundleID, const fs::path& home) {
    if (!isValidBundleIdentifier(bundleID)) return {};
    // The home is resolved before the candidates are built: if it is reached through a link, the
    // candidates start from its real place and the filter's test for links on the path still
    // holds.
    const auto root = resolvedPath(home);
    std::vector<fs::path> kept;
    for (auto& candidate : candidates(bundleID, root))
        if (passesSafetyFilter(candidate, root)) kept.push_back(standardizedPath(candidate));
    return kept;
}

// Puts each listed folder in one of four groups: repeated, refused, failed or moved. One folder's
// failure does not stop the rest, and refused and failed folders both raise the failed count.
BrowserCacheCleanReport clean(const std::vector<BrowserCacheEntry>& entries) {
    BrowserCacheCleanReport report;
    // Spans all entries, not just one, because two browsers can list the same folder, as Firefox
    // editions do.
    std::set<std::string> handled;
    const auto home = PlatformRoots::current().home;
    for (const auto& entry : entries) {
        // Only what passes the filter now is touched: a folder swapped for a
        // link, moved away or never the browser's since the listing is refused.
        std::set<std::string> allowed;
        // The comparison is by exact text, so a listed folder must be spelled as folders returns
        // it; another spelling of the same place is refused.
        for (const auto& folder : folders(entry.id, home)) allowed.insert(folder.native());
        for (const auto& url : entry.folders) {
            // The first mention settles a folder, even when it was refused or its move failed;
            // later ones are noted as skipped and do not count as failures.
            if (!handled.insert(url.native()).second) {
                report.skippedFolders.push_back(url);
                continue;
            }
            if (!allowed.contains(url.native())) {
                ++report.failed;
                report.refusedFolders.push_back(url);
                continue;
            }
            // Measured before the move, since afterwards the folder is no longer at this path. A
            // folder that cannot be measured is still moved.
            const auto size = FolderSizing::directoryByteSizeIfMeasurable(url, false);
            if (!Trash::moveToTrash(url).moved()) {
                ++report.failed;
                report.failedFolders.push_back(url);
                continue;
            }
            ++report.moved;
            report.movedFolders.push_back(url);
            // Stays in step with movedFolders, one number per folder, so an unknown size is
            // entered as 0 instead of being left out.
            report.movedBytes.push_back(size.value_or(0));
            // One unknown size makes the total unknown for good, so that it never understates what
            // was moved. With 100 so far, an unmeasurable folder turns the total to none, and a
            // later folder of 50 leaves it at none.
            report.bytes = report.bytes && size ? std::optional(*report.bytes + *size) : std::nullopt;
        }
    }
    return report;
}

}  // namespace vantorel::BrowserCacheCleaner
