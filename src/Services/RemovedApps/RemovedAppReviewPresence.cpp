/*
 * Judges whether apps reported as removed are really gone and what a review of their leftovers may
 * still touch. isStillRemoved is the shared core: it collects the facts about one app and lets the
 * watch policy weigh them, and the checks of pending records, returned apps, review contexts and
 * confirmed plans all go through it. What the checks know of folders, time and remembered apps
 * comes through the Places passed in, so live() and forApps() differ only in what they plug in.
 * Nothing is kept between calls.
 */
#include "Services/RemovedApps/RemovedAppReviewPresence.h"

#include <sys/stat.h>

#include "Platform/PlatformRoots.h"
#include "Services/Apps/AppFolders.h"
#include "Services/Apps/AppGroupClaims.h"
#include "Services/Apps/DriveAppMemory.h"
#include "Services/RemovedApps/RemovedAppWatchPolicy.h"
#include "Utilities/AppSupportFolder.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::RemovedAppPresence {

namespace fs = std::filesystem;
namespace Policy = RemovedAppWatchPolicy;
namespace Handoff = RemovedAppHandoff;

namespace {

// lstat looks at the entry itself, so a symbolic link counts as something even when its target is
// missing.
bool somethingAt(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

// The three paths are fixed when this runs, while the functions ask again at each call. The trash
// is the "files" folder because a freedesktop trash keeps the moved items there, apart from their
// metadata.
Places Places::live() {
    return {
        .handoffRoot = AppSupportFolder::handoffRoot(),
        .home = PlatformRoots::current().home,
        .trash = PlatformRoots::current().homeTrash / "files",
        .roots = [] { return Policy::installedAppRoots(); },
        .otherCopyExists = [](const InstalledApp& app) { return Policy::otherCopyExists(app); },
        .now = [] { return Clock::shared()->now(); },
        .rememberedDriveApps =
            [](const std::string& excluding) {
                return DriveAppMemory::apps(AppSupportFolder::handoffRoot(), excluding);
            },
    };
}

// The lambdas capture copies, so the result may outlive the argument. The trash, the clock and the
// search for other copies remain those of the running platform.
Places Places::forApps(const AppFolders::Places& apps) {
    return {
        .handoffRoot = apps.handoffRoot,
        .home = apps.home,
        .trash = PlatformRoots::current().homeTrash / "files",
        .roots = [apps] { return AppFolders::roots(apps); },
        .otherCopyExists = [](const InstalledApp& app) { return Policy::otherCopyExists(app); },
        .now = [] { return Clock::shared()->now(); },
        .rememberedDriveApps =
            [handoffRoot = apps.handoffRoot](const std::string& excluding) {
                return DriveAppMemory::apps(handoffRoot, excluding);
            },
    };
}

// The record's file number has no place in the app, which is why reviewContext takes it as a
// separate argument.
InstalledApp appOf(const Handoff::Record& record) {
    InstalledApp app;
    app.name = record.name;
    app.bundleURL = standardizedPath(fs::path(record.path));
    app.bundleID = record.bundleID;
    return app;
}

ApplicationsFolderIndex currentIndex(const Places& places) {
    return ApplicationsFolderIndex::build(places.roots(), {}, places.home);
}

// The identifiers must be in lower case, because the policy lowers the app's own before looking it
// up in the set.
bool isStillRemoved(const InstalledApp& app, const std::set<std::string>& installedBundleIDs, const Places& places) {
    // Every fact is read before the rule weighs them.
    const bool bundleExists = somethingAt(app.id());
    // Calling an empty std::function throws, so a Places without this check counts as knowing no
    // other copy.
    const bool otherCopy = places.otherCopyExists && places.otherCopyExists(app);
    const bool removedByUs = Handoff::isIgnored(places.handoffRoot, app.id(), places.now());
    return Policy::shouldOfferReview(app, bundleExists, installedBundleIDs, otherCopy, removedByUs);
}

// Gives one entry per pending record, in the same order. A record that fails is returned with a
// false verdict rather than left out, so the caller can still act on it.
std::vector<CheckedRecord> checkPendingRecords(const Places& places) {
    const auto records = Handoff::pending(places.handoffRoot, places.now());
    // With nothing pending, the walk through the application folders is spared.
    if (records.empty()) return {};
    std::vector<std::string> roots;
    // isValidRecord normalizes only the record's path, so the roots must already have that form to
    // be comparable.
    for (const auto& root : places.roots()) roots.push_back(Policy::normalizedPath(standardizedPath(root)));
    // One index serves all records of this call.
    const auto installedBundleIDs = currentIndex(places).bundleIDs();
    std::vector<CheckedRecord> checked;
    for (const auto& record : records) {
        // The fields are checked first, so an implausible record never leads to a look at its path
        // or a search for copies.
        bool stillRemoved = Policy::isValidRecord(record.path, record.bundleID, record.name, roots, places.home);
        if (stillRemoved) stillRemoved = isStillRemoved(appOf(record), installedBundleIDs, places);
        checked.push_back({record, stillRemoved});
    }
    return checked;
}

// The verdict and the installed list come from the same index, so they cannot contradict each
// other. The other fields are filled even when the verdict is false.
ReviewContext reviewContext(const InstalledApp& app, std::optional<std::uint64_t> fileNumber, const Places& places) {
    const auto index = currentIndex(places);
    ReviewContext context;
    context.stillRemoved = isStillRemoved(app, index.bundleIDs(), places);
    for (const auto& [key, installed] : index.apps) context.installed.push_back(installed);
    if (places.rememberedDriveApps) context.remembered = places.rememberedDriveApps(app.id());
    context.trashedBundleURL = Policy::trashedCopy(fileNumber, places.trash);
    return context;
}

std::set<std::string> returnedApps(const std::vector<InstalledApp>& among,
                                   const std::set<std::string>& installedBundleIDs, const Places& places) {
    std::set<std::string> returned;
    for (const auto& app : among)
        if (!isStillRemoved(app, installedBundleIDs, places)) returned.insert(app.id());
    // The index is the caller's, but the path, the copies and the ignore list were read anew for
    // each app.
    return returned;
}

std::optional<RemovedAppLeftoverPlan> revalidate(const RemovedAppLeftoverPlan& plan, const Places& places,
                                                 const AppDotFolderCatalog& catalog) {
    const auto index = currentIndex(places);
    // None means the whole review is off. A plan whose items are all claimed is still returned,
    // with an empty list.
    if (!isStillRemoved(plan.app, index.bundleIDs(), places)) return std::nullopt;
    std::vector<InstalledApp> survivors;
    // Keeps an app that is both indexed and remembered from entering the survivors twice; the
    // indexed entry wins.
    std::set<std::string> listed;
    for (const auto& [key, installed] : index.apps) {
        listed.insert(installed.id());
        survivors.push_back(installed);
    }
    // An app on a drive that is not attached, or lies outside the folders,
    // still uses its data.
    if (places.rememberedDriveApps)
        for (auto& remembered : places.rememberedDriveApps(plan.app.id()))
            if (!listed.contains(remembered.id()) && remembered.id() != plan.app.id())
                survivors.push_back(std::move(remembered));
    // Must follow the remembered drive apps, or their group claims would be missed.
    const auto claims = AppGroupClaims::gather(survivors, plan.items, places.handoffRoot);
    // Copying first keeps every other field of the plan; only the items are rebuilt, in their old
    // order.
    auto checked = plan;
    checked.items.clear();
    for (const auto& item : plan.items)
        if (!AppUninstallScanPolicy::claimant(item.path, item.category, plan.app.id(), survivors, claims, catalog))
            checked.items.push_back(item);
    return checked;
}

}  // namespace vantorel::RemovedAppPresence
