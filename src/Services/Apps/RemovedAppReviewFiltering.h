#pragma once

#include <filesystem>
#include <vector>

#include "Models/InstalledApps.h"
#include "Models/UninstallPlans.h"
#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/Apps/AppGroupClaims.h"

// What the review of an app the user moved to the Trash offers: its
// leftovers that no app staying on this machine still uses. Pure.
namespace vantorel::RemovedAppReviewFiltering {

// In input order, the items other than the bundle that no survivor (other
// than the removed app itself) claims by name or by a declared app group.
// Only items tied to the app by its bundle, identifier or group, inside the
// home folder, start ticked: a name match may be another app's.
std::vector<UninstallItem> reviewItems(const std::vector<UninstallItem>& items, const InstalledApp& owner,
                                       const std::vector<InstalledApp>& survivors, const AppGroupClaims& appGroupClaims,
                                       const std::filesystem::path& home,
                                       const AppDotFolderCatalog& catalog = AppDotFolderCatalog::shared());

}  // namespace vantorel::RemovedAppReviewFiltering
