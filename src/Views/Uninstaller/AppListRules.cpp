/*
 * Turns the scanned and saved apps into the ordered entries, sizes and labels of the app list. One
 * path copies and sorts app vectors directly (`matchingApps`, `sortedApps`, `sortedEntries`). The
 * other starts with `makeAppListSource`, which takes ids, lower-case texts and sums once;
 * `pickAppList` then chooses indices over that source and `makeAppListPlan` copies the chosen apps
 * into entries. Both paths follow the same matching and ordering rules, so a change to one belongs
 * in the other. A source fills its orders lazily on first use, and the name orders share one cache
 * of collation keys per thread.
 */
#include "AppListRules.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_map>

#include "Models/AppSuiteGrouping.h"
#include "Utilities/Formatting.h"
#include "Utilities/Reordering.h"
#include "Views/Kit/NameCollationKeys.h"

namespace vantorel::Uninstaller {

namespace {

// Names, identifiers and the typed query all pass through here, so a search compares like with
// like. The length is passed along because a string view need not end in a null.
QString appListLowered(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower();
}

bool appListIsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Built on the first call and kept, so the locale the collator starts with stays in use for later
// calls.
const QCollator& appListCollator() {
    static const QCollator collator = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

int64_t appListSum(const AppListInputs& inputs, const std::vector<InstalledApp>& apps) {
    int64_t total = 0;
    for (const auto& app : apps) total += removableBytes(inputs, app);
    return total;
}

// Empty when no app of the entry has ever been opened, which `appListCompareUse` then places after
// every dated entry.
std::optional<Date> appListNewest(const std::vector<InstalledApp>& apps) {
    std::optional<Date> newest;
    for (const auto& app : apps)
        if (app.lastOpened && (!newest || *app.lastOpened > *newest)) newest = app.lastOpened;
    return newest;
}

// A suite sorts under its own name, not a member's. A single entry sorts under its one app's name,
// and an entry without apps sorts as the empty string.
std::string appListSortName(const AppListEntry& entry) {
    if (entry.group) return entry.group->name;
    return entry.apps.empty() ? std::string() : entry.apps.front().name;
}

// The collation keys of names, kept between sorts: a keystroke or a change
// of order sorts again without making a key again. They order as
// `comesBeforeByName` does; the text is folded first, since a key does not
// follow the collator's case setting.
kit::NameCollationKeys& appListNameKeys() {
    // The cache is trimmed before any key is taken. Callers keep pointers to its keys through a
    // whole sort, so a second call here while such pointers are in use could leave them dangling.
    auto& keys = kit::NameCollationKeys::forThisThread<true, false>();
    keys.trim();
    return keys;
}

// Newer use first, never-opened last, then by name.
int appListCompareUse(const std::optional<Date>& first, const std::optional<Date>& second) {
    // A negative result puts the first before the second. Zero means both were never opened or
    // both carry the same date, which tells the callers to go on to the name.
    if (first && !second) return -1;
    if (!first && second) return 1;
    if (first && second && *first != *second) return *first > *second ? -1 : 1;
    return 0;
}

}  // namespace

const std::vector<AppSortOption>& allAppSortOptions() {
    // `appSortOption` reads stored values back by walking this list, so an option missing here
    // could be written by `rawValue` but not recognised again.
    static const std::vector<AppSortOption> all{AppSortOption::largest, AppSortOption::smallest, AppSortOption::nameAZ,
                                                AppSortOption::recentlyUsed};
    return all;
}

std::string_view rawValue(AppSortOption option) {
    switch (option) {
    case AppSortOption::largest:
        return "largest";
    case AppSortOption::smallest:
        return "smallest";
    case AppSortOption::nameAZ:
        return "nameAZ";
    case AppSortOption::recentlyUsed:
        return "recentlyUsed";
    }
    // Reached only by a value outside the four enumerators.
    return "nameAZ";
}

// The comparison is exact and case-sensitive: "largest" gives an option, "Largest" gives nothing
// and leaves the fallback to the caller.
std::optional<AppSortOption> appSortOption(std::string_view raw) {
    for (const auto option : allAppSortOptions())
        if (rawValue(option) == raw) return option;
    return std::nullopt;
}

std::string displayName(AppSortOption option) {
    switch (option) {
    case AppSortOption::largest:
        return "Size (largest first)";
    case AppSortOption::smallest:
        return "Size (smallest first)";
    case AppSortOption::nameAZ:
        return "Name (A to Z)";
    case AppSortOption::recentlyUsed:
        return "Recently used";
    }
    return {};
}

std::string shortDisplayName(AppSortOption option) {
    switch (option) {
    case AppSortOption::largest:
        return "Largest";
    case AppSortOption::smallest:
        return "Smallest";
    case AppSortOption::nameAZ:
        return "Name";
    case AppSortOption::recentlyUsed:
        return "Used";
    }
    return {};
}

bool needsFullMeasurement(AppSortOption option) {
    return option == AppSortOption::largest || option == AppSortOption::smallest;
}

// A measured total of zero still counts as found and wins over the bundle size; only a missing
// entry falls back.
int64_t removableBytes(const AppListInputs& inputs, const InstalledApp& app) {
    const auto found = inputs.removableBytesByAppID.find(app.id());
    return found == inputs.removableBytesByAppID.end() ? app.bundleSizeBytes : found->second;
}

std::vector<InstalledApp> lastScanApps(const AppListInputs& inputs) {
    // With nothing saved, the set of live paths need not be built.
    if (inputs.savedApps.empty()) return {};
    std::set<std::string> live;
    for (const auto& app : inputs.installedApps) live.insert(app.bundleURL.string());
    std::vector<InstalledApp> saved;
    for (const auto& app : inputs.savedApps)
        if (!live.contains(app.bundleURL.string())) saved.push_back(app);
    return saved;
}

// Until every total is measured, a size order would mix measured totals with bundle sizes, so the
// names decide meanwhile. The chosen option stays untouched in the state and takes effect as soon
// as the flag is set.
AppSortOption currentSort(const AppListInputs& inputs, const AppListState& state) {
    if (needsFullMeasurement(state.selectedSort) && !inputs.hasMeasuredAllTotals) return AppSortOption::nameAZ;
    return state.selectedSort;
}

// With two spaces, "my app" and a tab, `first` stops at 2 and `last` at 8, which leaves the six
// characters "my app". In an all-blank query `first` runs up to `last`, and the result is empty.
std::string trimmedQuery(std::string_view query) {
    std::size_t first = 0;
    std::size_t last = query.size();
    while (first < last && appListIsBlank(query[first])) ++first;
    while (last > first && appListIsBlank(query[last - 1])) --last;
    return std::string(query.substr(first, last - first));
}

// A requested app counts as a search even when the text is empty, so the list then shows single
// apps rather than suites.
bool isSearching(const AppListState& state) {
    return state.focus || !trimmedQuery(state.query).empty();
}

std::vector<InstalledApp> matchingApps(const std::vector<InstalledApp>& apps, std::string_view query,
                                       const std::optional<UninstallerFocus>& focus,
                                       const std::vector<AppSuiteGroup>& groups) {
    // The focus holds only while the query is exactly the focused name. One character typed or
    // removed turns this into an ordinary text search, which may list several apps.
    if (focus && query == focus->name) {
        std::vector<InstalledApp> focused;
        for (const auto& app : apps)
            if (app.id() == focus->appID) focused.push_back(app);
        return focused;
    }
    const auto q = appListLowered(trimmedQuery(query));
    if (q.isEmpty()) return apps;
    // A query found in a suite's name brings in all of that suite's members, even those whose own
    // name and identifier do not contain it.
    std::set<std::string> members;
    for (const auto& group : groups)
        if (appListLowered(group.name).contains(q)) members.insert(group.appIDs.begin(), group.appIDs.end());
    std::vector<InstalledApp> matching;
    for (const auto& app : apps) {
        if (appListLowered(app.name).contains(q) || (app.bundleID && appListLowered(*app.bundleID).contains(q)) ||
            members.contains(app.id()))
            matching.push_back(app);
    }
    return matching;
}

// Strictly less, so two names that the collator finds equal, such as ones differing only in case,
// come before each other in neither direction. Sorting relies on that.
bool comesBeforeByName(const std::string& first, const std::string& second) {
    return appListCollator().compare(QString::fromStdString(first), QString::fromStdString(second)) < 0;
}

// The same rule as `appListCompareUse` followed by the name, for one pair of apps and without kept
// keys. The two must stay in step.
bool newerUse(const InstalledApp& first, const InstalledApp& second) {
    if (first.lastOpened && !second.lastOpened) return true;
    if (!first.lastOpened && second.lastOpened) return false;
    if (first.lastOpened && second.lastOpened && *first.lastOpened != *second.lastOpened)
        return *first.lastOpened > *second.lastOpened;
    return comesBeforeByName(first.name, second.name);
}

namespace {

// The apps' order under `sort`, each app's keys taken once and compared
// only; `bytes` holds each app's removable bytes for the size orders.
std::vector<std::size_t> appOrderBy(const std::vector<InstalledApp>& apps, std::span<const int64_t> bytes,
                                    AppSortOption sort) {
    auto order = identityOrder(apps.size());
    switch (sort) {
    case AppSortOption::largest:
        // Only the two size orders read `bytes`, so it may be empty for the others. Each direction
        // has its own comparison instead of one being reversed, which keeps equal sizes in their
        // given order both ways: sizes 5, 9, 5 give the indices 1, 0, 2 here and 0, 2, 1 under
        // `smallest`.
        std::ranges::stable_sort(order, [&](auto a, auto b) { return bytes[a] > bytes[b]; });
        break;
    case AppSortOption::smallest:
        std::ranges::stable_sort(order, [&](auto a, auto b) { return bytes[a] < bytes[b]; });
        break;
    case AppSortOption::nameAZ:
    case AppSortOption::recentlyUsed: {
        auto& names = appListNameKeys();
        std::vector<const QCollatorSortKey*> keys;
        keys.reserve(apps.size());
        // The pointers are held while later names are added, so the cache must not move a key when
        // it grows.
        for (const auto& app : apps) keys.push_back(&names.of(app.name));
        if (sort == AppSortOption::nameAZ) {
            std::ranges::stable_sort(order, [&](auto a, auto b) { return keys[a]->compare(*keys[b]) < 0; });
            break;
        }
        std::ranges::stable_sort(order, [&](auto a, auto b) {
            if (const int use = appListCompareUse(apps[a].lastOpened, apps[b].lastOpened)) return use < 0;
            return keys[a]->compare(*keys[b]) < 0;
        });
        break;
    }
    }
    return order;
}

}  // namespace

std::vector<std::size_t> sortedAppOrder(const std::vector<InstalledApp>& apps, AppSortOption sort,
                                        const AppListInputs& inputs) {
    if (apps.size() < 2) return identityOrder(apps.size());
    std::vector<int64_t> bytes;
    if (sort == AppSortOption::largest || sort == AppSortOption::smallest) {
        bytes.reserve(apps.size());
        for (const auto& app : apps) bytes.push_back(removableBytes(inputs, app));
    }
    return appOrderBy(apps, bytes, sort);
}

std::vector<InstalledApp> sortedApps(std::vector<InstalledApp> apps, AppSortOption sort, const AppListInputs& inputs) {
    if (apps.size() < 2) return apps;
    const auto order = sortedAppOrder(apps, sort, inputs);
    return movedInOrder(apps, order);
}

std::vector<AppListEntry> sortedEntries(std::vector<AppListEntry> entries, AppSortOption sort,
                                        const AppListInputs& inputs) {
    // Members are put in order before the entries, since sorting them can call `appListNameKeys`
    // and trim the cache the entries' keys come from.
    for (auto& entry : entries)
        if (entry.group) entry.apps = sortedApps(std::move(entry.apps), sort, inputs);
    if (entries.size() < 2) return entries;
    auto order = identityOrder(entries.size());
    // Taken after the members' sorts, which may trim the kept keys.
    auto& names = appListNameKeys();
    std::vector<const QCollatorSortKey*> keys;
    keys.reserve(entries.size());
    for (const auto& entry : entries) keys.push_back(&names.of(appListSortName(entry)));
    const auto byName = [&](std::size_t a, std::size_t b) { return keys[a]->compare(*keys[b]) < 0; };
    const bool measured = inputs.hasMeasuredAllTotals;
    switch (sort) {
    case AppSortOption::largest:
    case AppSortOption::smallest: {
        if (!measured) {
            std::ranges::stable_sort(order, byName);
            break;
        }
        // Each sum is taken once up front, so the comparisons read a number instead of walking the
        // members and looking up their sizes again.
        std::vector<int64_t> sums;
        sums.reserve(entries.size());
        for (const auto& entry : entries) sums.push_back(appListSum(inputs, entry.apps));
        if (sort == AppSortOption::largest)
            std::ranges::stable_sort(order, [&](auto a, auto b) { return sums[a] > sums[b]; });
        else
            std::ranges::stable_sort(order, [&](auto a, auto b) { return sums[a] < sums[b]; });
        break;
    }
    case AppSortOption::nameAZ:
        std::ranges::stable_sort(order, byName);
        break;
    case AppSortOption::recentlyUsed: {
        std::vector<std::optional<Date>> newest;
        newest.reserve(entries.size());
        for (const auto& entry : entries) newest.push_back(appListNewest(entry.apps));
        std::ranges::stable_sort(order, [&](auto a, auto b) {
            if (const int use = appListCompareUse(newest[a], newest[b])) return use < 0;
            return byName(a, b);
        });
        break;
    }
    }
    // `order` holds each index exactly once, so every entry can be moved out of the old vector
    // without being copied.
    return movedInOrder(entries, order);
}

AppRowSize displayedSize(const AppListInputs& inputs, const InstalledApp& app, bool isFromLastScan) {
    return displayedSize(inputs, app, isFromLastScan, app.id());
}

AppRowSize displayedSize(const AppListInputs& inputs, const InstalledApp& app, bool isFromLastScan,
                         const std::string& appID) {
    const auto saved = inputs.savedBytesByAppPath.find(app.bundleURL.string());
    const auto measured = inputs.removableBytesByAppID.find(appID);
    const bool isMeasured = measured != inputs.removableBytesByAppID.end();
    // With 100 saved and 80 measured, a live app shows 80 and a last-scan app shows 100. A live
    // app not measured yet also shows the saved 100, marked as coming from the last scan.
    if (saved != inputs.savedBytesByAppPath.end()) {
        if (isFromLastScan || !isMeasured) return {saved->second, false, true};
    } else if (isFromLastScan) {
        // A last-scan app with no saved size falls back to its bundle size and is never shown as
        // pending, even at zero.
        return {app.bundleSizeBytes, false, true};
    }
    const int64_t bytes = isMeasured ? measured->second : app.bundleSizeBytes;
    if (bytes != 0) return {bytes, false, false};
    // Zero bytes read as "not known yet" while totals are still being measured, and as a real zero
    // afterwards.
    return {0, !inputs.hasMeasuredAllTotals, false};
}

// One pending or last-scan member marks the whole total, while the sum still includes what is
// known: 30 bytes beside a pending app gives 30 and pending. An empty list gives zero with neither
// mark.
AppRowSize displayedSize(const AppListInputs& inputs, const std::vector<InstalledApp>& apps,
                         const std::set<std::string>& savedPaths) {
    AppRowSize total;
    for (const auto& app : apps) {
        const auto size = displayedSize(inputs, app, savedPaths.contains(app.bundleURL.string()));
        total.bytes += size.bytes;
        total.isPending = total.isPending || size.isPending;
        total.isFromLastScan = total.isFromLastScan || size.isFromLastScan;
    }
    return total;
}

// Only the first UTF-16 unit is lowered, so names and abbreviations later in the text keep their
// capitals.
std::string lowercasedLead(const std::string& text) {
    if (text.empty()) return text;
    auto converted = QString::fromStdString(text);
    converted[0] = converted[0].toLower();
    return converted.toStdString();
}

std::optional<std::string> activityLabel(AppSortOption sort, const InstalledApp& app, Date now) {
    if (sort != AppSortOption::recentlyUsed) return std::nullopt;
    if (!app.lastOpened) return formatLocalized("Not opened", {});
    // The date text lands in the middle of a phrase, so a text like "Today" has to read "Opened
    // today".
    return formatLocalized("Opened %@", {lowercasedLead(relativeDateText(*app.lastOpened, now))});
}

// A suite is labelled by its most recently opened app. An app never opened counts as the distant
// past and only a strictly later date replaces the candidate, so if none was opened the first app
// stands and the label is "Not opened".
std::optional<std::string> activityLabel(AppSortOption sort, const std::vector<InstalledApp>& apps, Date now) {
    if (apps.empty()) return std::nullopt;
    const InstalledApp* latest = &apps.front();
    for (const auto& app : apps) {
        const auto mine = app.lastOpened.value_or(distantPast());
        if (mine > latest->lastOpened.value_or(distantPast())) latest = &app;
    }
    return activityLabel(sort, *latest, now);
}

// The name has to start with the query, not the other way round: "vant" passes, while "vantorel
// app" does not. Unlike `trimmedQuery`, Qt's `trimmed` also removes line breaks.
bool searchesForKestro(std::string_view query) {
    auto q = QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())).trimmed().toLower();
    if (q.size() < 2) return false;
    return QStringLiteral("vantorel").startsWith(q) || QStringLiteral("brisklet").startsWith(q);
}

AppListSource makeAppListSource(const AppListInputs& inputs) {
    AppListSource source;
    const auto saved = lastScanApps(inputs);
    for (const auto& app : saved) source.savedPaths.insert(app.bundleURL.string());
    source.apps = inputs.installedApps;
    // Live apps come first and saved ones after them. The test for `isSaved` below depends on
    // this: with 3 live and 2 saved apps, indices 3 and 4 are the saved ones.
    source.apps.insert(source.apps.end(), saved.begin(), saved.end());
    source.entries = AppSuiteGrouping::entries(source.apps, inputs.groups);
    const auto count = source.apps.size();
    source.ids.reserve(count);
    source.isSaved.reserve(count);
    source.bytes.reserve(count);
    source.searchNames.reserve(count);
    source.searchIDs.reserve(count);
    std::unordered_map<std::string_view, std::size_t> indexOf;
    indexOf.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const auto& app = source.apps[k];
        source.ids.push_back(app.id());
        source.isSaved.push_back(k >= inputs.installedApps.size());
        const auto found = inputs.removableBytesByAppID.find(source.ids.back());
        source.bytes.push_back(found == inputs.removableBytesByAppID.end() ? app.bundleSizeBytes : found->second);
        source.searchNames.push_back(appListLowered(app.name));
        // An app without an identifier gets an empty text, which no query that reaches the
        // comparison can match.
        source.searchIDs.push_back(app.bundleID ? appListLowered(*app.bundleID) : QString());
    }
    // The map's keys are views into `source.ids`, so it is filled only once that vector is
    // complete and its strings no longer move. Where an id occurs twice, `emplace` keeps the first
    // index.
    for (std::size_t k = 0; k < count; ++k) indexOf.emplace(source.ids[k], k);
    source.groupSearchNames.reserve(inputs.groups.size());
    for (const auto& group : inputs.groups) source.groupSearchNames.push_back(appListLowered(group.name));
    const auto entryCount = source.entries.size();
    source.entryIDs.reserve(entryCount);
    source.entryApps.reserve(entryCount);
    source.entrySortNames.reserve(entryCount);
    source.entrySums.reserve(entryCount);
    source.entryNewest.reserve(entryCount);
    for (const auto& entry : source.entries) {
        auto& indices = source.entryApps.emplace_back();
        int64_t sum = 0;
        for (const auto& app : entry.apps) {
            // `at` throws for an unknown id, so every app in the entries must come from
            // `source.apps`.
            const auto k = indexOf.at(app.id());
            indices.push_back(k);
            sum += source.bytes[k];
        }
        // An entry without a group must hold at least one app, since it takes that app's id. The
        // prefix marks a suite's id as a group's.
        source.entryIDs.push_back(entry.group ? "group:" + entry.group->id : source.ids[indices.front()]);
        source.entrySortNames.push_back(appListSortName(entry));
        source.entrySums.push_back(sum);
        source.entryNewest.push_back(appListNewest(entry.apps));
    }
    return source;
}

const std::vector<std::size_t>& AppListSource::appOrder(AppSortOption sort) const {
    // The enumerator's value is the slot, so the options must number from 0 and stay within the
    // arrays' four places. Though the method is const, the first call for an order writes to the
    // source, so threads sharing one source need their own locking.
    auto& order = appOrders[static_cast<std::size_t>(sort)];
    if (order) return *order;
    order = appOrderBy(apps, bytes, sort);
    auto& rank = appRanks[static_cast<std::size_t>(sort)];
    rank.emplace(apps.size());
    // The rank is the inverse of the order: the order 2, 0, 1 gives app 2 place 0, app 0 place 1
    // and app 1 place 2.
    for (std::size_t place = 0; place < order->size(); ++place) (*rank)[(*order)[place]] = place;
    return *order;
}

// The result is kept by sort alone, although the measured flag also shapes the size orders, so a
// source must be made anew when that flag changes. `pickAppList` asks for a size order only once
// the totals are measured, because `currentSort` has already fallen back to names before that.
const std::vector<std::size_t>& AppListSource::entryOrder(AppSortOption sort, const AppListInputs& inputs) const {
    auto& order = entryOrders[static_cast<std::size_t>(sort)];
    if (order) return *order;
    order = identityOrder(entries.size());
    auto& names = appListNameKeys();
    std::vector<const QCollatorSortKey*> keys;
    keys.reserve(entries.size());
    for (const auto& name : entrySortNames) keys.push_back(&names.of(name));
    const auto byName = [&](std::size_t a, std::size_t b) { return keys[a]->compare(*keys[b]) < 0; };
    switch (sort) {
    case AppSortOption::largest:
    case AppSortOption::smallest:
        if (!inputs.hasMeasuredAllTotals)
            std::ranges::stable_sort(*order, byName);
        else if (sort == AppSortOption::largest)
            std::ranges::stable_sort(*order, [&](auto a, auto b) { return entrySums[a] > entrySums[b]; });
        else
            std::ranges::stable_sort(*order, [&](auto a, auto b) { return entrySums[a] < entrySums[b]; });
        break;
    case AppSortOption::nameAZ:
        std::ranges::stable_sort(*order, byName);
        break;
    case AppSortOption::recentlyUsed:
        std::ranges::stable_sort(*order, [&](auto a, auto b) {
            if (const int use = appListCompareUse(entryNewest[a], entryNewest[b])) return use < 0;
            return byName(a, b);
        });
        break;
    }
    return *order;
}

std::vector<std::size_t> AppListSource::membersInOrder(std::size_t entry, AppSortOption sort) const {
    auto members = entryApps[entry];
    // Anything longer needs the ranks, which `appOrder` fills as a side effect; without that call
    // the optional read below could be empty.
    if (members.size() < 2) return members;
    (void)appOrder(sort);
    // A suite's members stand in the source in their listed order, so their
    // places in the stable order of every app give their own stable order.
    const auto& rank = *appRanks[static_cast<std::size_t>(sort)];
    // Places are unique, so a plain sort is enough. With the places 1, 2, 0 for apps 0, 1, 2, the
    // members 0 and 2 come out as 2, 0.
    std::ranges::sort(members, [&](auto a, auto b) { return rank[a] < rank[b]; });
    return members;
}

namespace {

// Which apps of the source a search lists, by index: what `matchingApps`
// answers, compared in the source's lower-case texts.
std::vector<bool> appListMatches(const AppListSource& source, const AppListState& state,
                                 const std::vector<AppSuiteGroup>& groups) {
    const auto count = source.apps.size();
    if (state.focus && state.query == state.focus->name) {
        std::vector<bool> focused(count);
        for (std::size_t k = 0; k < count; ++k) focused[k] = source.ids[k] == state.focus->appID;
        return focused;
    }
    const auto q = appListLowered(trimmedQuery(state.query));
    if (q.isEmpty()) return std::vector<bool>(count, true);
    std::set<std::string> members;
    // Names come from the source and member ids from `groups`, matched by position, so `groups`
    // must be the same list, in the same order, that the source was made from.
    for (std::size_t g = 0; g < groups.size() && g < source.groupSearchNames.size(); ++g)
        if (source.groupSearchNames[g].contains(q)) members.insert(groups[g].appIDs.begin(), groups[g].appIDs.end());
    std::vector<bool> matched(count);
    for (std::size_t k = 0; k < count; ++k)
        matched[k] = source.searchNames[k].contains(q) || source.searchIDs[k].contains(q) ||
                     (!members.empty() && members.contains(source.ids[k]));
    return matched;
}

}  // namespace

// The source lives only for this call, so none of its orders are kept. Callers that plan
// repeatedly over the same inputs should hold a source and pass it in.
AppListPlan makeAppListPlan(const AppListInputs& inputs, const AppListState& state) {
    return makeAppListPlan(inputs, state, makeAppListSource(inputs));
}

AppListPicks pickAppList(const AppListInputs& inputs, const AppListState& state, const AppListSource& source) {
    AppListPicks picks;
    picks.sort = currentSort(inputs, state);
    picks.isSearching = isSearching(state);
    if (picks.isSearching) {
        // As `matchingApps` then `sortedApps`, over what the source made once.
        const auto matched = appListMatches(source, state, inputs.groups);
        // Walking the finished order and keeping the matches leaves them sorted: the order 2, 0, 1
        // with apps 1 and 2 matched gives 2, 1.
        for (const auto k : source.appOrder(picks.sort))
            if (matched[k]) picks.shown.push_back(k);
        return picks;
    }
    picks.shown = source.entryOrder(picks.sort, inputs);
    return picks;
}

AppListPlan makeAppListPlan(const AppListInputs& inputs, const AppListState& state, const AppListSource& source) {
    const auto picks = pickAppList(inputs, state, source);
    AppListPlan plan;
    plan.sort = picks.sort;
    plan.isSearching = picks.isSearching;
    plan.savedPaths = source.savedPaths;
    plan.entries.reserve(picks.shown.size());
    for (const auto k : picks.shown) {
        // An index in `shown` means an app during a search and an entry otherwise, so this test
        // must come before either vector is read. A match becomes an entry of its own without a
        // group, even when it belongs to a suite.
        if (picks.isSearching) {
            plan.entries.push_back(AppListEntry{std::nullopt, {source.apps[k]}});
            continue;
        }
        auto& entry = plan.entries.emplace_back(AppListEntry{source.entries[k].group, {}});
        for (const auto app : source.membersInOrder(k, plan.sort)) entry.apps.push_back(source.apps[app]);
    }
    return plan;
}

std::string groupCountLine(int apps, int selected) {
    // Only exactly one takes the singular key; zero apps take the plural.
    auto line = formatLocalized(apps == 1 ? "%lld app" : "%lld apps", {static_cast<long long>(apps)});
    if (selected > 0) line += " · " + formatLocalized("%lld selected", {static_cast<long long>(selected)});
    return line;
}

GroupSelection groupSelection(const std::vector<std::string>& liveMemberIDs, const std::set<std::string>& selected) {
    int ticked = 0;
    for (const auto& id : liveMemberIDs) ticked += selected.contains(id) ? 1 : 0;
    // Tested before the comparison with the size, since a suite with no live members would
    // otherwise have 0 of 0 ticked and count as `all`. Two ticked of three gives `mixed`.
    if (ticked == 0) return GroupSelection::none;
    return ticked == static_cast<int>(liveMemberIDs.size()) ? GroupSelection::all : GroupSelection::mixed;
}

}  // namespace vantorel::Uninstaller
