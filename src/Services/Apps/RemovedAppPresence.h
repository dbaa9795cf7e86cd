#pragma once

#include <optional>
#include <set>
#include <string>

#include "Models/InstalledApps.h"
#include "Models/UninstallPlans.h"
#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/Apps/AppFolders.h"

// Whether the app a removed-app review is about is still gone, checked again
// right before its leftovers move. Blocks on the file system: background
// threads only.
namespace vantorel::RemovedAppPresence {

// The app is still gone: no installed app carries its identifier (letter
// case ignored) and, for an app without one, nothing is back at its path.
bool isStillRemoved(const InstalledApp& app, const std::set<std::string>& installedBundleIDs);

// None when the app is on this machine again; otherwise the plan with only
// the items no app installed now, or remembered on a drive, claims by name
// or by a declared group. Items keep their selection.
std::optional<RemovedAppLeftoverPlan> revalidate(const RemovedAppLeftoverPlan& plan, const AppFolders::Places& places,
                                                 const AppDotFolderCatalog& catalog = AppDotFolderCatalog::shared());

}  // namespace vantorel::RemovedAppPresence
