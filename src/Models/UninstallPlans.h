#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/InstalledApps.h"
#include "Models/SafetyInfo.h"
#include "Platform/Clock.h"

// What the uninstaller offers for removal and the plans it confirms. Plain
// values; the scans that build items and the flows that run the plans
// belong to leftover detection and uninstall orchestration.
namespace vantorel {

// Which kind of leftover an item is (or `bundle` for the app itself).
enum class UninstallCategory {
    bundle,
    applicationSupport,
    caches,
    preferences,
    containers,
    groupContainers,
    savedState,
    logs,
    launchAgents,
    launchDaemons,
    homeFolderData,
    other,
};

// Every category, in declaration order.
const std::vector<UninstallCategory>& allUninstallCategories();
// The stored text of a category ("applicationSupport"), and back.
std::string_view rawValue(UninstallCategory category);
std::optional<UninstallCategory> uninstallCategory(std::string_view rawValue);
// The category's user text ("Application Support"), localized.
std::string displayName(UninstallCategory category);
// The same for one item at `path`: a Flatpak's own home ("~/.var/app/<id>")
// holds all of its data, and is named so rather than by the containers of
// the other platform it is filed with.
std::string displayName(UninstallCategory category, const std::filesystem::path& path);
std::string_view symbolName(UninstallCategory category);
// The rank of a category in a review list, lowest first: the app itself,
// then its data and caches, its preferences, its background items, and
// anything else last.
int sortOrder(UninstallCategory category);

// Why an item was tied to an app.
enum class MatchReason { appBundle, bundleID, groupID, appName, ownerLedger, libraryCrossEvidence, dotFolderCatalog };

// The stored text of a reason (its case name), and back.
std::string_view rawValue(MatchReason reason);
std::optional<MatchReason> matchReason(std::string_view rawValue);
// Ties by the bundle itself, its identifier or its app group.
bool isHighConfidence(MatchReason reason);
// Groups of leftovers go by this rank, smaller first; name matches last.
int leftoverSectionRank(MatchReason reason);
// The heading of a group of leftovers, and the note under one row; localized.
std::string leftoverSectionTitle(MatchReason reason);
std::string rowNote(MatchReason reason);

// One removable file or folder; identified by its standardized path.
struct UninstallItem {
    std::filesystem::path path;
    int64_t sizeBytes = 0;
    UninstallCategory category = UninstallCategory::other;
    SafetyInfo safetyInfo;
    MatchReason matchReason = MatchReason::appName;
    bool isSelected = false;
    std::optional<std::string> keptForApp;
    Date lastModified = distantPast();
    std::vector<std::string> ownerBundleIDs;

    std::string id() const;
    std::string formattedSize() const;
    bool isKeptForOtherApp() const { return keptForApp.has_value(); }
    // What the app header's checkbox selects: not kept for another app and
    // not home-folder data.
    bool isTickedByHeader() const;
    bool operator==(const UninstallItem&) const = default;
};

// The removal plan of one app; identified by the app's id.
struct UninstallAppPlan {
    InstalledApp app;
    std::vector<UninstallItem> items;
    bool removesThroughHomebrew = false;

    // Removes through Homebrew when not said otherwise exactly when the app
    // has a cask.
    static UninstallAppPlan make(InstalledApp app, std::vector<UninstallItem> items,
                                 std::optional<bool> removesThroughHomebrew = std::nullopt);

    // The state of the app header's checkbox.
    enum class HeaderSelection { none, mixed, all };

    std::string id() const { return app.id(); }
    std::vector<UninstallItem> selectedItems() const;
    int64_t selectedBytes() const;
    const UninstallItem* bundleItem() const;
    // The app runs and its bundle is to go: the review says it quits first.
    bool quitsAppFirst() const;
    // The cask to uninstall through, when the plan removes through Homebrew
    // and its bundle is to go.
    std::optional<HomebrewCask> homebrewCask() const;
    HeaderSelection headerSelection() const;
    // The header click: clears everything (home-folder data too) when all
    // was selected, else selects what the header ticks; items kept for
    // another app never change.
    void toggleAllFromHeader();

    bool operator==(const UninstallAppPlan&) const = default;
};

// One confirmed uninstall of one or more apps.
struct UninstallPlan {
    std::string id;  // the planned apps' ids, sorted, joined by "|"
    std::vector<UninstallAppPlan> apps;
    std::vector<AppSuiteGroup> suiteGroups;
    std::vector<InstalledApp> suiteApps;

    // Over the selected items of every app, each path counted once (the
    // first occurrence wins), so a folder two apps share goes once.
    int64_t totalSelectedBytes() const;
    int totalSelectedItems() const;
    // The suites this uninstall removes only in part; only apps whose
    // bundle item is selected count as removed.
    std::vector<PartialSuite> partialSuites() const;

    bool operator==(const UninstallPlan&) const = default;
};

// Leftovers of apps that are no longer installed.
struct OrphanCleanupPlan {
    std::vector<UninstallItem> items;

    // Every item's id, selected or not, sorted and joined by "|".
    std::string id() const;
    std::vector<UninstallItem> selectedItems() const;
    int64_t totalSelectedBytes() const;
    int totalSelectedItems() const;

    bool operator==(const OrphanCleanupPlan&) const = default;
};

// Leftovers of one app the user just moved to the Trash.
struct RemovedAppLeftoverPlan {
    InstalledApp app;
    std::vector<UninstallItem> items;
    std::optional<std::filesystem::path> trashedBundleURL;

    std::string id() const { return app.id(); }
    std::vector<UninstallItem> selectedItems() const;
    int64_t totalSelectedBytes() const;
    int totalSelectedItems() const;

    bool operator==(const RemovedAppLeftoverPlan&) const = default;
};

// The segments of the uninstaller screen.
enum class UninstallSection { installedApps, leftovers, commandLineTools };

std::string label(UninstallSection section);
std::string_view symbolName(UninstallSection section);

// The app the uninstaller screen is asked to reveal.
struct UninstallerFocus {
    std::string appID;
    std::string name;

    bool operator==(const UninstallerFocus&) const = default;
};

}  // namespace vantorel
