#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Apps/DriveAppMemory.h"
#include "Services/Store/KestroStore.h"
#include "Services/Store/UninstallRunTexts.h"

// The plan of an uninstall: each ticked app's bundle and leftovers in review
// order, with the leftovers an app that stays on the Mac still uses unticked
// and named, and the suites the apps belong to. Nothing is removed here.
namespace vantorel {

namespace fs = std::filesystem;

bool KestroStore::uninstallItemOrder(const UninstallItem& first, const UninstallItem& second) {
    return UninstallRunTexts::uninstallItemOrder(first, second);
}

KestroStore::InstalledApps KestroStore::unlistedDriveApps(const InstalledApps& besides, const IDSet& removing,
                                                          const InstalledApps& remembered) {
    IDSet listed;
    for (const auto& app : besides) listed.insert(app.id());
    InstalledApps unlisted;
    for (const auto& app : remembered)
        if (!listed.contains(app.id()) && !removing.contains(app.id())) unlisted.push_back(app);
    return unlisted;
}

QCoro::Task<KestroStore::InstalledApps> KestroStore::survivorsWithProtectedApps(InstalledApps listed, IDSet removing) {
    // A remembered app whose drive is detached still survives: its data in
    // the Library is not a leftover of the app being removed.
    auto reading = QtConcurrent::run([places = appScanner_->places()] {
        return std::pair{AppUninstallScanner::protectedApps(AppUninstallScanner::systemAppRoots(), places),
                         DriveAppMemory::apps(places.handoffRoot)};
    });
    const auto [protectedApps, remembered] = co_await reading;
    InstalledApps survivors = listed;
    survivors.insert(survivors.end(), protectedApps.begin(), protectedApps.end());
    const auto drives = unlistedDriveApps(listed, removing, remembered);
    survivors.insert(survivors.end(), drives.begin(), drives.end());
    co_return survivors;
}

std::optional<InstalledApp> KestroStore::appStillUsing(const UninstallItem& leftover, const InstalledApp& owner,
                                                       const InstalledApps& among, const AppGroupClaims& claims) {
    return AppUninstallScanPolicy::claimant(leftover.path, leftover.category, owner.id(), among, claims,
                                            AppDotFolderCatalog::shared());
}

void KestroStore::markSharedWithSurvivors(std::vector<UninstallAppPlan>& plans, const InstalledApps& survivors,
                                          const AppGroupClaims& claims) {
    if (survivors.empty() || plans.empty()) return;
    for (auto& plan : plans)
        for (auto& item : plan.items) {
            if (item.category == UninstallCategory::bundle) continue;
            if (const auto user = appStillUsing(item, plan.app, survivors, claims)) {
                item.isSelected = false;
                item.keptForApp = user->name;
            }
        }
}

std::optional<std::string> KestroStore::bundleIDNaming(const fs::path& url, UninstallCategory category) {
    const std::string name = url.filename().string();
    const auto without = [&](std::string_view ending) -> std::optional<std::string> {
        if (!name.ends_with(ending)) return std::nullopt;
        return name.substr(0, name.size() - ending.size());
    };
    switch (category) {
    case UninstallCategory::applicationSupport:
    case UninstallCategory::caches:
    case UninstallCategory::logs:
        if (name.find('.') != std::string::npos && name.find(' ') == std::string::npos) return name;
        return std::nullopt;
    case UninstallCategory::preferences:
        return without(".plist");
    case UninstallCategory::containers:
        return name;
    case UninstallCategory::savedState:
        return without(".savedState");
    default:
        return std::nullopt;
    }
}

QCoro::Task<> KestroStore::requestUninstallSelectedApps(std::stop_token stop) {
    const auto apps = selectedApps();
    if (apps.empty() || isBuildingUninstallPlan() || isDeleting()) co_return;
    setIsBuildingUninstallPlan(true);
    QPointer<KestroStore> self(this);

    std::vector<UninstallAppPlan> plans;
    for (const auto& app : apps) {
        if (stop.stop_requested()) {
            setIsBuildingUninstallPlan(false);
            co_return;
        }
        auto stream = appScanner_->leftoverStream(app);
        std::vector<UninstallItem> items;
        while (true) {
            NextEvents<UninstallItem> next(stream, stop);
            auto found = co_await next;
            if (!self) co_return;
            if (found.empty()) break;
            items.insert(items.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        }
        std::stable_sort(items.begin(), items.end(), uninstallItemOrder);
        plans.push_back(UninstallAppPlan::make(app, std::move(items)));
    }

    IDSet removing;
    for (const auto& plan : plans) removing.insert(plan.id());
    InstalledApps staying;
    for (const auto& app : installedApps())
        if (!removing.contains(app.id())) staying.push_back(app);
    std::vector<UninstallItem> leftovers;
    for (const auto& plan : plans) leftovers.insert(leftovers.end(), plan.items.begin(), plan.items.end());

    auto gathering = QtConcurrent::run([staying, leftovers, handoff = appScanner_->places().handoffRoot] {
        return AppGroupClaims::gather(staying, leftovers, handoff);
    });
    const auto claims = co_await gathering;
    if (!self) co_return;
    auto survivorsTask = survivorsWithProtectedApps(staying, removing);
    const auto survivors = co_await survivorsTask;
    if (!self) co_return;
    if (stop.stop_requested()) {
        setIsBuildingUninstallPlan(false);
        co_return;
    }
    markSharedWithSurvivors(plans, survivors, claims);

    std::string id;
    for (const auto& appID : removing) id += (id.empty() ? "" : "|") + appID;
    auto context = suiteContext(removing);
    setUninstallPlan(
        UninstallPlan{std::move(id), std::move(plans), std::move(context.groups), std::move(context.apps)});
    setIsBuildingUninstallPlan(false);
}

}  // namespace vantorel
