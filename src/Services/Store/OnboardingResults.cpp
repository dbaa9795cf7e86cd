/*
 * Sums up deletion candidates for the onboarding results, as totals by category and as rows with a
 * title, size and icon. Candidates carry only a path, so both `categories` and `findings` key a
 * map by the candidates' standardized paths and then walk the scanned items to see which of them
 * lists each path. The maps hold pointers into the caller's vectors, which have to stay unchanged
 * during the call. Browser and system junk tests decide the category of a cache item, and a path
 * no cache item lists counts as a dev artifact.
 */
#include "Services/Store/OnboardingResults.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include "Models/CacheItem.h"
#include "Services/Verdicts/ExplanationDatabase.h"
#include "Platform/AsciiCase.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace {

using Kind = OnboardingResultsCategory::Kind;

const std::set<std::string, std::less<>> browserDefinitionKeys{"safari",      "chrome", "firefox", "brave",
                                                               "arc-browser", "zen",    "opera"};
const std::set<std::string, std::less<>> systemJunkDefinitionKeys{"applogs", "crashreports", "macos-installer"};
const std::set<std::string, std::less<>> systemJunkFolderNames{"com.apple.ATS"};
// Compared as prefixes, so variants match too: "com.google.Chrome.canary" falls under the first
// entry. The closing dot in "company.thebrowser." takes in whatever follows that name.
constexpr std::array<std::string_view, 7> browserBundlePrefixes{
    "com.google.Chrome",   "com.apple.Safari",      "org.mozilla.firefox",     "com.brave.Browser",
    "company.thebrowser.", "com.microsoft.edgemac", "com.operasoftware.Opera",
};

bool isBrowserKind(const std::string& key) {
    return ExplanationDatabase::kind(key) == CacheKind::browser;
}

}  // namespace

std::string OnboardingResultsCategory::title() const {
    switch (kind) {
    case Kind::appCaches:
        return localized("App caches");
    case Kind::devArtifacts:
        return localized("Dev tool artifacts");
    case Kind::browserCaches:
        return localized("Browser caches");
    case Kind::systemJunk:
        return localized("System junk");
    }
    // Reached only for a value outside the enum. With no default case, a compiler that checks enum
    // switches can point out a kind added later.
    return {};
}

// The views returned refer to string literals, which last as long as the program, so callers may
// keep them.
std::string_view OnboardingResultsCategory::symbol() const {
    switch (kind) {
    case Kind::appCaches:
        return "internaldrive";
    case Kind::devArtifacts:
        return "hammer";
    case Kind::browserCaches:
        return "globe";
    case Kind::systemJunk:
        return "doc.text";
    }
    return {};
}

namespace OnboardingResults {

// An item's own definition key is asked first, and the database is searched by bundle ID only for
// an item without one. If neither says browser, the bundle ID prefixes still decide, so a key of
// another kind does not rule a browser out.
bool isBrowserCacheItem(const CacheItem& item) {
    if (const auto& key = item.definitionKey()) {
        if (browserDefinitionKeys.contains(*key) || isBrowserKind(*key)) return true;
    } else if (const auto key = ExplanationDatabase::definitionKey(item.bundleID()); key && isBrowserKind(*key)) {
        return true;
    }
    // Both sides are lowercased, which makes the prefix test ignore case.
    const auto bundleID = lowercased(item.bundleID());
    return std::any_of(browserBundlePrefixes.begin(), browserBundlePrefixes.end(),
                       [&](std::string_view prefix) { return bundleID.starts_with(lowercased(prefix)); });
}

// Unlike the browser prefixes, the folder names have to equal the bundle ID exactly, case
// included.
bool isSystemJunkCacheItem(const CacheItem& item) {
    const auto& key = item.definitionKey();
    return (key && systemJunkDefinitionKeys.contains(*key)) || systemJunkFolderNames.contains(item.bundleID());
}

// Returns the categories that hold at least one byte, largest first. With 300 bytes in app caches,
// 500 under paths no cache item lists and 0 in browser caches, the result is dev artifacts 500,
// then app caches 300.
std::vector<OnboardingResultsCategory> categories(const std::vector<DeletionCandidate>& candidates,
                                                  const std::vector<CacheItem>& cacheItems) {
    // A path shared by several items belongs to the first of them. Only the
    // candidates' paths are keyed, and each item is judged once however
    // many of its folders are candidates.
    std::unordered_map<std::string, const CacheItem*> itemByPath;
    itemByPath.reserve(candidates.size());
    // Each path starts with null, which after the loop below still means that no cache item lists
    // it.
    for (const auto& candidate : candidates) itemByPath.try_emplace(standardizedPath(candidate.path), nullptr);
    for (const auto& item : cacheItems)
        for (const auto& path : item.standardizedPaths())
            if (const auto found = itemByPath.find(path); found != itemByPath.end() && !found->second)
                found->second = &item;

    std::unordered_map<const CacheItem*, Kind> kindByItem;
    const auto kindOf = [&](const CacheItem* item) {
        if (!item) return Kind::devArtifacts;
        // The item goes in as an app cache and is judged only on this first insertion. The browser
        // test comes first, so an item that passes both tests counts as a browser cache.
        const auto [known, isNew] = kindByItem.try_emplace(item, Kind::appCaches);
        if (isNew) {
            if (isBrowserCacheItem(*item))
                known->second = Kind::browserCaches;
            else if (isSystemJunkCacheItem(*item))
                known->second = Kind::systemJunk;
        }
        return known->second;
    };
    // Indexed by the kind's numeric value, so the enum has to stay within 0 to 3; a fifth kind
    // needs a larger array.
    std::array<std::int64_t, 4> totals{};
    for (const auto& candidate : candidates) {
        // `at` finds an entry for each candidate, because the same standardized paths were keyed
        // above. A path that appears twice among the candidates is counted twice.
        const Kind kind = kindOf(itemByPath.at(standardizedPath(candidate.path)));
        totals[static_cast<std::size_t>(kind)] += candidate.sizeBytes;
    }

    std::vector<OnboardingResultsCategory> result;
    for (std::size_t index = 0; index < totals.size(); ++index)
        if (totals[index] >= 1) result.push_back({static_cast<Kind>(index), totals[index]});
    // A stable sort keeps categories of equal size in the order of their enum values.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
    return result;
}

// The total is summed from the candidates themselves, so it also counts sizes in a category too
// small to be listed.
OnboardingResultsSnapshot snapshot(const std::vector<DeletionCandidate>& candidates,
                                   const std::vector<CacheItem>& cacheItems) {
    OnboardingResultsSnapshot result;
    for (const auto& candidate : candidates) result.totalBytes += candidate.sizeBytes;
    result.categories = categories(candidates, cacheItems);
    return result;
}

// Gives one row per candidate, in the candidates' order, with the icon of whatever lists its path.
std::vector<OnboardingScanFinding> findings(const std::vector<DeletionCandidate>& candidates,
                                            const std::vector<CacheItem>& cacheItems,
                                            const std::vector<DevTool>& devTools,
                                            const std::vector<ProjectGroup>& projectGroups) {
    std::vector<OnboardingScanFinding> result;
    if (candidates.empty()) return result;
    // Only the candidates' own paths are looked up, and a finding is copied
    // only into the rows that show it: a poll asks for a dozen rows of lists
    // that can run to tens of thousands.
    using Lister = std::variant<std::monostate, const CacheItem*, const DevTool*, const ProjectGroup*>;
    std::unordered_map<std::string, Lister> listerByPath;
    for (const auto& candidate : candidates) listerByPath.try_emplace(standardizedPath(candidate.path));
    const auto claim = [&](const std::filesystem::path& path, Lister lister) {
        const auto& text = path.native();
        // A path already in standard form skips the conversion, though the lookup key is the same
        // either way.
        const auto found = listerByPath.find(isStandardizedAbsolutePath(text) ? text : standardizedPath(path));
        // Overwrites an earlier claim, so among several cache items listing one path the last wins
        // here, while in `categories` the first does.
        if (found != listerByPath.end()) found->second = lister;
    };
    // Later claims win: a cache item over a tool over a project.
    for (const auto& group : projectGroups)
        for (const auto& artifact : group.artifacts) claim(artifact.path, &group);
    for (const auto& tool : devTools)
        for (const auto& path : tool.paths) claim(path, &tool);
    for (const auto& item : cacheItems)
        for (const auto& location : item.locations()) claim(location.path, &item);

    result.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        auto path = standardizedPath(candidate.path);
        const auto& lister = listerByPath.at(path);
        OnboardingFindingIcon icon{std::string("folder.fill")};
        // get_if yields a pointer to the stored pointer, hence the double dereference; the finding
        // is copied into the icon at this point.
        if (const auto* item = std::get_if<const CacheItem*>(&lister))
            icon = **item;
        else if (const auto* tool = std::get_if<const DevTool*>(&lister))
            icon = **tool;
        else if (const auto* group = std::get_if<const ProjectGroup*>(&lister))
            icon = **group;
        // A negative size is shown as zero. `path` can be moved from because its lookup is done
        // and `lister` refers to the map's value, not to this string.
        result.push_back({std::move(path), candidate.title, formatBytes(std::max<std::int64_t>(0, candidate.sizeBytes)),
                          std::move(icon)});
    }
    return result;
}

}  // namespace OnboardingResults
}  // namespace vantorel
