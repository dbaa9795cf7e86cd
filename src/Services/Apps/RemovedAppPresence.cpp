/*
 * Checks just before a removed app's leftovers are moved whether the plan still holds.
 * `revalidate` rediscovers the installed apps, asks `isStillRemoved` about the plan's own app,
 * then drops each item that another app now claims. The first check rests only on what discovery
 * finds now, while the second also counts the apps remembered for drives.
 */
#include "Services/Apps/RemovedAppPresence.h"

#include <system_error>

#include "Services/Apps/AppGroupClaims.h"
#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Apps/DriveAppMemory.h"
#include "Utilities/AsciiCase.h"

namespace vantorel::RemovedAppPresence {

namespace fs = std::filesystem;

bool isStillRemoved(const InstalledApp& app, const std::set<std::string>& installedBundleIDs) {
    // A non-empty identifier settles the answer alone, so the same app put back at another path
    // still counts as returned.
    if (app.bundleID && !app.bundleID->empty()) return !installedBundleIDs.contains(lowercased(*app.bundleID));
    std::error_code error;
    // The link itself is looked at, not its target, so even a dangling link at the old path counts
    // as something being back.
    return !fs::exists(fs::symlink_status(app.id(), error));
}

std::optional<RemovedAppLeftoverPlan> revalidate(const RemovedAppLeftoverPlan& plan, const AppFolders::Places& places,
                                                 const AppDotFolderCatalog& catalog) {
    std::vector<InstalledApp> installed;
    std::set<std::string> identifiers;
    for (const auto& found : AppUninstallScanner::discoverInstalledApps(places)) {
        InstalledApp app;
        app.name = found.name;
        app.bundleURL = found.bundleURL;
        app.bundleID = found.bundleID;
        // Lowercased here because `isStillRemoved` lowers only the identifier it looks up.
        if (found.bundleID) identifiers.insert(lowercased(*found.bundleID));
        installed.push_back(std::move(app));
    }
    // Must come before the remembered apps join the list: they can claim items, but they don't
    // make the removed app count as back.
    if (!isStillRemoved(plan.app, identifiers)) return std::nullopt;
    for (auto& remembered : DriveAppMemory::apps(places.handoffRoot)) installed.push_back(std::move(remembered));
    const auto claims = AppGroupClaims::gather(installed, plan.items, places.handoffRoot);
    auto checked = plan;
    checked.items.clear();
    for (const auto& item : plan.items)
        if (!AppUninstallScanPolicy::claimant(item.path.filename().string(), item.category, plan.app.id(), installed,
                                              claims, catalog))
            checked.items.push_back(item);
    // May hold no items at all, which differs from none: the app is still gone, but nothing is
    // left to move.
    return checked;
}

}  // namespace vantorel::RemovedAppPresence
