#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Models/InstalledApps.h"
#include "Models/UninstallPlans.h"
#include "Platform/Clock.h"

// What the uninstaller's app list shows, as plain functions over explicit
// inputs: which apps are listed (live, then those of the last scan not
// found again), how a search or a requested app narrows them, the four
// orders, the size and activity of a row, and whether a search looks for
// this application itself. Nothing here reads the store.
namespace vantorel::Uninstaller {

enum class AppSortOption { largest, smallest, nameAZ, recentlyUsed };

const std::vector<AppSortOption>& allAppSortOptions();
std::string_view rawValue(AppSortOption option);
std::optional<AppSortOption> appSortOption(std::string_view rawValue);
// English keys; the caller localises.
std::string displayName(AppSortOption option);
std::string shortDisplayName(AppSortOption option);
bool needsFullMeasurement(AppSortOption option);

// The size one row, tile or group shows.
struct AppRowSize {
    int64_t bytes = 0;
    bool isPending = false;
    bool isFromLastScan = false;
    bool operator==(const AppRowSize&) const = default;
};

// The store's values the list is made from.
struct AppListInputs {
    std::vector<InstalledApp> installedApps;
    std::vector<InstalledApp> savedApps;                     // the last scan's
    std::map<std::string, long long> removableBytesByAppID;  // by standardized path (the store's type)
    std::map<std::string, int64_t> savedBytesByAppPath;      // by plain bundle path
    std::vector<AppSuiteGroup> groups;
    bool hasMeasuredAllTotals = false;
};

// The screen's own state the list reads.
struct AppListState {
    std::string query;
    std::optional<UninstallerFocus> focus;
    AppSortOption selectedSort = AppSortOption::nameAZ;
};

// The measured removable total, or the bundle size while it is missing.
int64_t removableBytes(const AppListInputs& inputs, const InstalledApp& app);
// Saved apps whose plain bundle path the scan has not listed, in saved order.
std::vector<InstalledApp> lastScanApps(const AppListInputs& inputs);
AppSortOption currentSort(const AppListInputs& inputs, const AppListState& state);
bool isSearching(const AppListState& state);
// Spaces and tabs trimmed at both ends, never line breaks.
std::string trimmedQuery(std::string_view query);
std::vector<InstalledApp> matchingApps(const std::vector<InstalledApp>& apps, std::string_view query,
                                       const std::optional<UninstallerFocus>& focus,
                                       const std::vector<AppSuiteGroup>& groups);
// A-before-B by name: case-insensitive under the user's locale.
bool comesBeforeByName(const std::string& first, const std::string& second);
bool newerUse(const InstalledApp& first, const InstalledApp& second);
std::vector<InstalledApp> sortedApps(std::vector<InstalledApp> apps, AppSortOption sort, const AppListInputs& inputs);
// The order `sortedApps` gives, as indices into `apps`.
std::vector<std::size_t> sortedAppOrder(const std::vector<InstalledApp>& apps, AppSortOption sort,
                                        const AppListInputs& inputs);
std::vector<AppListEntry> sortedEntries(std::vector<AppListEntry> entries, AppSortOption sort,
                                        const AppListInputs& inputs);
AppRowSize displayedSize(const AppListInputs& inputs, const InstalledApp& app, bool isFromLastScan);
// The same, given the app's id where it is already known.
AppRowSize displayedSize(const AppListInputs& inputs, const InstalledApp& app, bool isFromLastScan,
                         const std::string& appID);
AppRowSize displayedSize(const AppListInputs& inputs, const std::vector<InstalledApp>& apps,
                         const std::set<std::string>& savedPaths);
std::string lowercasedLead(const std::string& text);
std::optional<std::string> activityLabel(AppSortOption sort, const InstalledApp& app, Date now);
std::optional<std::string> activityLabel(AppSortOption sort, const std::vector<InstalledApp>& apps, Date now);
// The search looks for this application: at least two characters that
// begin its bundle name or its shown name.
bool searchesForKestro(std::string_view query);

// The list as one value: the entries in order with what they need.
struct AppListPlan {
    std::vector<AppListEntry> entries;
    std::set<std::string> savedPaths;  // plain bundle paths listed from the last scan
    AppSortOption sort = AppSortOption::nameAZ;
    bool isSearching = false;
};
AppListPlan makeAppListPlan(const AppListInputs& inputs, const AppListState& state);

// What every plan over the same store values starts from: the live apps
// then the saved ones not found again, and those apps in entries with the
// suites grouped, in no order yet, with what the orders and a search
// compare taken from each once. Made once per change of the store's
// values, it leaves a keystroke or a new order only their own work.
struct AppListSource {
    std::vector<InstalledApp> apps;
    std::set<std::string> savedPaths;
    std::vector<AppListEntry> entries;
    // By index into `apps`: each app's id, whether only the last scan
    // lists it, its removable bytes, and its name and identifier in lower
    // case; each suite's name in lower case, by index into the inputs'
    // groups.
    std::vector<std::string> ids;
    std::vector<bool> isSaved;
    std::vector<int64_t> bytes;
    std::vector<QString> searchNames;
    std::vector<QString> searchIDs;
    std::vector<QString> groupSearchNames;
    // By index into `entries`: its id, its apps by index into `apps` (in
    // the entries' order), and the name, sum and newest use its order
    // compares.
    std::vector<std::string> entryIDs;
    std::vector<std::vector<std::size_t>> entryApps;
    std::vector<std::string> entrySortNames;
    std::vector<int64_t> entrySums;
    std::vector<std::optional<Date>> entryNewest;
    // Every app, and every entry, in one order, by index, made the first
    // time a plan lists them in that order and kept for every later one: a
    // search lists its matches in the apps' order, so a keystroke picks from
    // it rather than sorting, and a new order sorts indices only.
    mutable std::array<std::optional<std::vector<std::size_t>>, 4> appOrders;
    mutable std::array<std::optional<std::vector<std::size_t>>, 4> entryOrders;
    // Each app's place in `appOrders` of the same order.
    mutable std::array<std::optional<std::vector<std::size_t>>, 4> appRanks;

    const std::vector<std::size_t>& appOrder(AppSortOption sort) const;
    const std::vector<std::size_t>& entryOrder(AppSortOption sort, const AppListInputs& inputs) const;
    // A suite's apps in `sort`, by index into `apps`: as the single apps go.
    std::vector<std::size_t> membersInOrder(std::size_t entry, AppSortOption sort) const;
};
AppListSource makeAppListSource(const AppListInputs& inputs);

// What a plan over a source lists, by index: while searching, single apps
// by index into the source's apps; else entries by index into its entries.
struct AppListPicks {
    std::vector<std::size_t> shown;
    AppSortOption sort = AppSortOption::nameAZ;
    bool isSearching = false;
    bool operator==(const AppListPicks&) const = default;
};
AppListPicks pickAppList(const AppListInputs& inputs, const AppListState& state, const AppListSource& source);
// The picks as entries, each suite's members in the picks' order.
AppListPlan makeAppListPlan(const AppListInputs& inputs, const AppListState& state, const AppListSource& source);

// "4 apps", "4 apps · 1 selected".
std::string groupCountLine(int apps, int selected);
// The state of a suite's box over its live members.
enum class GroupSelection { none, mixed, all };
GroupSelection groupSelection(const std::vector<std::string>& liveMemberIDs, const std::set<std::string>& selected);

}  // namespace vantorel::Uninstaller
