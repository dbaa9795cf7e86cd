#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/InstalledApps.h"
#include "Models/UninstallPlans.h"
#include "Platform/Clock.h"
#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/Apps/AppFolders.h"
#include "Services/RemovedApps/ApplicationsFolderIndex.h"
#include "Services/RemovedApps/RemovedAppHandoff.h"

// Whether the apps handed off for a leftovers review are still gone, as the
// application's monitor asks before it queues, prepares and withdraws a
// review. Each call indexes the application folders afresh: a review must
// never rest on a stale picture of what is installed. Blocks on the file
// system: background threads only.
namespace vantorel::RemovedAppPresence {

// The world the checks read; the live one is the user's.
struct Places {
    std::filesystem::path handoffRoot;
    std::filesystem::path home;
    // Where a bundle moved to the Trash lies.
    std::filesystem::path trash;
    std::function<std::vector<std::filesystem::path>()> roots;
    std::function<bool(const InstalledApp&)> otherCopyExists;
    std::function<Date()> now;
    // The apps remembered on attached drives, without the one at the path.
    std::function<std::vector<InstalledApp>(const std::string& excluding)> rememberedDriveApps;

    static Places live();
    // The same world seen from the application folders of `apps`.
    static Places forApps(const AppFolders::Places& apps);
};

struct CheckedRecord {
    RemovedAppHandoff::Record record;
    bool stillRemoved = false;
};

struct ReviewContext {
    bool stillRemoved = false;
    std::vector<InstalledApp> installed;   // the apps the application folders hold now
    std::vector<InstalledApp> remembered;  // the apps remembered on attached drives
    std::optional<std::filesystem::path> trashedBundleURL;
};

// The app a record names, as the review sees it.
InstalledApp appOf(const RemovedAppHandoff::Record& record);

// A complete index of the application folders, reusing nothing.
ApplicationsFolderIndex currentIndex(const Places& places);

// The review is still worth offering: the app was not removed by this
// application, nothing is back at its path, no other copy exists and no
// installed app carries its identifier.
bool isStillRemoved(const InstalledApp& app, const std::set<std::string>& installedBundleIDs, const Places& places);

// The pending records, each judged: a record whose path no application
// folder reaches, or whose fields are implausible, is not still removed.
std::vector<CheckedRecord> checkPendingRecords(const Places& places);

// What the preparation of one review needs.
ReviewContext reviewContext(const InstalledApp& app, std::optional<std::uint64_t> fileNumber, const Places& places);

// The ids of the apps that are back (or no longer worth a review).
std::set<std::string> returnedApps(const std::vector<InstalledApp>& among,
                                   const std::set<std::string>& installedBundleIDs, const Places& places);

// Checked again right before a confirmed review's leftovers move. None when
// the review is no longer worth it by the rules of `isStillRemoved` (the app
// or another copy of it is back, an installed app carries its identifier,
// or this application removed it); otherwise the plan with only the items
// that no app of the application folders, nor an app remembered on a drive
// and not listed there, uses now. Items keep their selection.
std::optional<RemovedAppLeftoverPlan> revalidate(const RemovedAppLeftoverPlan& plan, const Places& places,
                                                 const AppDotFolderCatalog& catalog = AppDotFolderCatalog::shared());

}  // namespace vantorel::RemovedAppPresence
