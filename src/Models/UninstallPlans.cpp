/*
 * Holds the fixed texts and ranks of uninstall categories and match reasons, and works out what
 * the removal plans select, how much that is and what the app header's checkbox shows. The enum
 * functions read one row of a constant table, while the plan functions go through the items afresh
 * on each call, so totals and states follow every change of isSelected without any cached figure
 * to update. Totals of an UninstallPlan merge its apps by path; the other plans simply add up
 * their own selected items.
 */
#include "Models/UninstallPlans.h"

#include <algorithm>
#include <array>
#include <set>

#include "Models/AppSuiteGrouping.h"
#include "Utilities/ByteCount.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace {

struct CategoryRow {
    UninstallCategory category;
    std::string_view raw;
    std::string_view displayName;
    std::string_view symbol;
    int sortOrder;
};

// Rows must stand in the declaration order of UninstallCategory, because row() uses the enum value
// as the index. The last column is a separate order for display: homeFolderData is the eleventh
// row but sorts at 2, right after applicationSupport at 1.
constexpr std::array<CategoryRow, 12> categoryRows{{
    {UninstallCategory::bundle, "bundle", "Application", "app.dashed", 0},
    {UninstallCategory::applicationSupport, "applicationSupport", "Application Support", "folder", 1},
    {UninstallCategory::caches, "caches", "Caches", "internaldrive", 5},
    {UninstallCategory::preferences, "preferences", "Preferences", "slider.horizontal.3", 8},
    {UninstallCategory::containers, "containers", "Containers", "shippingbox", 3},
    {UninstallCategory::groupContainers, "groupContainers", "Group Containers", "square.stack.3d.up", 4},
    {UninstallCategory::savedState, "savedState", "Saved State", "clock.arrow.circlepath", 6},
    {UninstallCategory::logs, "logs", "Logs", "doc.text", 7},
    {UninstallCategory::launchAgents, "launchAgents", "Launch Agents", "bolt.badge.clock", 9},
    {UninstallCategory::launchDaemons, "launchDaemons", "Launch Daemons", "bolt.horizontal", 10},
    {UninstallCategory::homeFolderData, "homeFolderData", "Home Folder Data", "house", 2},
    {UninstallCategory::other, "other", "Other", "doc", 11},
}};

// There is no search and no bounds check, so the category has to be one of the declared cases.
const CategoryRow& row(UninstallCategory category) {
    return categoryRows[static_cast<size_t>(category)];
}

struct ReasonRow {
    MatchReason reason;
    std::string_view raw;
    bool highConfidence;
    int rank;
    std::string_view sectionTitle;
    std::string_view rowNote;
};

// Indexed by enum value like the category table, so the rows follow MatchReason and not the rank.
// appName is the fourth row yet has rank 6, which puts name matches behind the other reasons.
constexpr std::array<ReasonRow, 7> reasonRows{{
    {MatchReason::appBundle, "appBundle", true, 0, "Applications", "The application itself"},
    {MatchReason::bundleID, "bundleID", true, 1, "Matched by bundle identifier", "Matched by bundle identifier"},
    {MatchReason::groupID, "groupID", true, 2, "Matched by app group", "Matched by app group"},
    {MatchReason::appName, "appName", false, 6, "Matched by name, check each one belongs to the app",
     "Matched by name, check this belongs to the app"},
    {MatchReason::ownerLedger, "ownerLedger", false, 3, "Seen in use while the app was installed",
     "Seen in use by this app while it was installed"},
    {MatchReason::libraryCrossEvidence, "libraryCrossEvidence", false, 5,
     "Named like a Preferences or Caches identifier", "Named like this app's Preferences or Caches identifier"},
    {MatchReason::dotFolderCatalog, "dotFolderCatalog", false, 4, "Hidden folders the app is known to keep",
     "A hidden folder this app is known to keep"},
}};

const ReasonRow& row(MatchReason reason) {
    return reasonRows[static_cast<size_t>(reason)];
}

// Returns copies in list order, so changing the result does not touch the plan it came from.
template <typename Items>
std::vector<UninstallItem> selected(const Items& items) {
    std::vector<UninstallItem> result;
    for (const auto& item : items)
        if (item.isSelected) result.push_back(item);
    return result;
}

int64_t bytesOf(const std::vector<UninstallItem>& items) {
    int64_t total = 0;
    for (const auto& item : items) total = ByteCount::sum(total, item.sizeBytes);
    return total;
}

// The selected items of every plan, each path once, first occurrence first.
std::vector<UninstallItem> uniqueSelectedItems(const std::vector<UninstallAppPlan>& apps) {
    std::vector<UninstallItem> result;
    // The ids already taken, across all apps. Selection is tested before the insert, so an
    // unselected entry does not use up its path: if one app lists a folder unselected and a later
    // app lists it selected, the later entry is still counted.
    std::set<std::string> seen;
    for (const auto& plan : apps)
        for (const auto& item : plan.items)
            if (item.isSelected && seen.insert(item.id()).second) result.push_back(item);
    return result;
}

}  // namespace

const std::vector<UninstallCategory>& allUninstallCategories() {
    // Built from the table on the first call and kept from then on, so the returned reference
    // stays valid between calls.
    static const std::vector<UninstallCategory> all = [] {
        std::vector<UninstallCategory> categories;
        for (const auto& entry : categoryRows) categories.push_back(entry.category);
        return categories;
    }();
    return all;
}

std::string_view rawValue(UninstallCategory category) {
    return row(category).raw;
}

std::optional<UninstallCategory> uninstallCategory(std::string_view rawValue) {
    for (const auto& entry : categoryRows)
        if (entry.raw == rawValue) return entry.category;
    return std::nullopt;
}

std::string displayName(UninstallCategory category) {
    return localized(row(category).displayName);
}

std::string displayName(UninstallCategory category, const std::filesystem::path& path) {
    // Only the two folder names directly above the item decide. For
    // "/home/u/.var/app/org.example.App" they are "app" and ".var", which gives "App data"; a path
    // one level deeper has "org.example.App" as its parent and keeps the ordinary category name.
    const auto folder = std::filesystem::path(standardizedPath(path)).parent_path();
    if (category == UninstallCategory::containers && folder.filename() == "app" &&
        folder.parent_path().filename() == ".var")
        return localized("App data");
    return displayName(category);
}

std::string_view symbolName(UninstallCategory category) {
    return row(category).symbol;
}

int sortOrder(UninstallCategory category) {
    return row(category).sortOrder;
}

std::string_view rawValue(MatchReason reason) {
    return row(reason).raw;
}

std::optional<MatchReason> matchReason(std::string_view rawValue) {
    for (const auto& entry : reasonRows)
        if (entry.raw == rawValue) return entry.reason;
    return std::nullopt;
}

bool isHighConfidence(MatchReason reason) {
    return row(reason).highConfidence;
}

int leftoverSectionRank(MatchReason reason) {
    return row(reason).rank;
}

std::string leftoverSectionTitle(MatchReason reason) {
    return localized(row(reason).sectionTitle);
}

std::string rowNote(MatchReason reason) {
    return localized(row(reason).rowNote);
}

std::string UninstallItem::id() const {
    return standardizedPath(path);
}

std::string UninstallItem::formattedSize() const {
    return formatBytes(sizeBytes);
}

bool UninstallItem::isTickedByHeader() const {
    return !isKeptForOtherApp() && category != UninstallCategory::homeFolderData;
}

UninstallAppPlan UninstallAppPlan::make(InstalledApp app, std::vector<UninstallItem> items,
                                        std::optional<bool> removesThroughHomebrew) {
    // An explicit false wins over an existing cask. This has to be settled before the next line,
    // which moves the app, cask included, into the plan.
    const bool throughHomebrew = removesThroughHomebrew.value_or(app.homebrewCask.has_value());
    return {std::move(app), std::move(items), throughHomebrew};
}

std::vector<UninstallItem> UninstallAppPlan::selectedItems() const {
    return selected(items);
}

int64_t UninstallAppPlan::selectedBytes() const {
    return bytesOf(selectedItems());
}

// The pointer leads into items, so it must not be kept across a change to that vector. It is null
// when the plan has no bundle item, and callers check for that.
const UninstallItem* UninstallAppPlan::bundleItem() const {
    const auto found = std::find_if(items.begin(), items.end(), [](const UninstallItem& item) {
        return item.category == UninstallCategory::bundle;
    });
    return found == items.end() ? nullptr : &*found;
}

bool UninstallAppPlan::quitsAppFirst() const {
    const auto* bundle = bundleItem();
    return app.isRunning && bundle && bundle->isSelected;
}

std::optional<HomebrewCask> UninstallAppPlan::homebrewCask() const {
    const auto* bundle = bundleItem();
    // Deselecting the bundle is enough to get none here, while removesThroughHomebrew itself stays
    // set and applies again once the bundle is reselected.
    if (!removesThroughHomebrew || !app.homebrewCask || !bundle || !bundle->isSelected) return std::nullopt;
    return app.homebrewCask;
}

// Counts only the items the header may tick. With the bundle selected, caches not selected and
// home-folder data selected, ticked is 2 and selectedCount is 1, so the state is mixed. If the
// home-folder data alone is selected, or nothing can be ticked, the state is none.
UninstallAppPlan::HeaderSelection UninstallAppPlan::headerSelection() const {
    int ticked = 0, selectedCount = 0;
    for (const auto& item : items) {
        if (!item.isTickedByHeader()) continue;
        ++ticked;
        if (item.isSelected) ++selectedCount;
    }
    if (ticked == 0 || selectedCount == 0) return HeaderSelection::none;
    return selectedCount < ticked ? HeaderSelection::mixed : HeaderSelection::all;
}

void UninstallAppPlan::toggleAllFromHeader() {
    // The state is read once before the loop, since each change to an item could alter it midway.
    // A click on a mixed header selects the rest and leaves home-folder data as it was; the next
    // click finds all and clears the home-folder data too.
    const bool clearing = headerSelection() == HeaderSelection::all;
    for (auto& item : items) {
        if (item.isKeptForOtherApp()) continue;
        if (clearing)
            item.isSelected = false;
        else if (item.category != UninstallCategory::homeFolderData)
            item.isSelected = true;
    }
}

// This can be less than the sum of the apps' selectedBytes: a folder of 10 bytes selected in two
// plans adds 10 here, but 10 to each plan.
int64_t UninstallPlan::totalSelectedBytes() const {
    return bytesOf(uniqueSelectedItems(apps));
}

int UninstallPlan::totalSelectedItems() const {
    return static_cast<int>(uniqueSelectedItems(apps).size());
}

std::vector<PartialSuite> UninstallPlan::partialSuites() const {
    if (suiteGroups.empty()) return {};
    // Holds app ids, not item paths. A plan without a bundle item adds nothing, even if its other
    // files are selected.
    std::set<std::string> removing;
    for (const auto& plan : apps)
        if (const auto* bundle = plan.bundleItem(); bundle && bundle->isSelected) removing.insert(plan.id());
    return AppSuiteGrouping::partialSuites(removing, suiteGroups, suiteApps);
}

std::string OrphanCleanupPlan::id() const {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id());
    // Sorting makes the id independent of the order of the items: "/b" and "/a" give "/a|/b"
    // either way round. A plan without items has an empty id.
    std::sort(ids.begin(), ids.end());
    std::string joined;
    for (const auto& id : ids) joined += (joined.empty() ? "" : "|") + id;
    return joined;
}

std::vector<UninstallItem> OrphanCleanupPlan::selectedItems() const {
    return selected(items);
}

// Paths are not compared here, so an item listed twice would count twice, in the bytes as in the
// number of items.
int64_t OrphanCleanupPlan::totalSelectedBytes() const {
    return bytesOf(selectedItems());
}

int OrphanCleanupPlan::totalSelectedItems() const {
    return static_cast<int>(selectedItems().size());
}

std::vector<UninstallItem> RemovedAppLeftoverPlan::selectedItems() const {
    return selected(items);
}

int64_t RemovedAppLeftoverPlan::totalSelectedBytes() const {
    return bytesOf(selectedItems());
}

int RemovedAppLeftoverPlan::totalSelectedItems() const {
    return static_cast<int>(selectedItems().size());
}

std::string label(UninstallSection section) {
    // The labels stand in the order of UninstallSection, whose value is the index; a new section
    // needs an entry at the same position here and in the symbols below.
    static constexpr std::array<std::string_view, 3> labels{"Installed Apps", "Leftovers", "Command-Line Tools"};
    return localized(labels[static_cast<size_t>(section)]);
}

std::string_view symbolName(UninstallSection section) {
    static constexpr std::array<std::string_view, 3> symbols{"square.grid.2x2", "clock.badge.xmark", "terminal"};
    return symbols[static_cast<size_t>(section)];
}

}  // namespace vantorel
