#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

// Why an item was tied to an app.
enum class MatchReason { appBundle, bundleID, groupID, appName, ownerLedger, libraryCrossEvidence, dotFolderCatalog };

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
    bool operator==(const UninstallItem&) const = default;
};

// The removal plan of one app; identified by the app's id.
struct UninstallAppPlan {
    InstalledApp app;
    std::vector<UninstallItem> items;
    bool removesThroughHomebrew = false;

    bool operator==(const UninstallAppPlan&) const = default;
};

// One confirmed uninstall of one or more apps.
struct UninstallPlan {
    std::string id;  // the planned apps' ids, sorted, joined by "|"
    std::vector<UninstallAppPlan> apps;
    std::vector<AppSuiteGroup> suiteGroups;
    std::vector<InstalledApp> suiteApps;

    bool operator==(const UninstallPlan&) const = default;
};

// Leftovers of apps that are no longer installed.
struct OrphanCleanupPlan {
    std::vector<UninstallItem> items;

    bool operator==(const OrphanCleanupPlan&) const = default;
};

// Leftovers of one app the user just moved to the Trash.
struct RemovedAppLeftoverPlan {
    InstalledApp app;
    std::vector<UninstallItem> items;
    std::optional<std::filesystem::path> trashedBundleURL;

    bool operator==(const RemovedAppLeftoverPlan&) const = default;
};

// The segments of the uninstaller screen.
enum class UninstallSection { installedApps, leftovers, commandLineTools };

// The app the uninstaller screen is asked to reveal.
struct UninstallerFocus {
    std::string appID;
    std::string name;

    bool operator==(const UninstallerFocus&) const = default;
};

}  // namespace vantorel
