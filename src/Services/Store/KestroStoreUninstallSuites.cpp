/*
 * Works out which of the installed apps and the last scan's apps form suites, and publishes the
 * list when it differs. appSuiteInputsDidChange compares the new inputs with the stored ones and
 * arms a timer, whose callback starts groupSuites; that coroutine runs buildSuiteGroups on a pool
 * thread and takes the result back into the store. A newer request cancels the task of the one
 * before it, and the timer callback, the worker and the publishing step all check for that.
 */
#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "Models/AppSuiteGrouping.h"
#include "Services/Store/KestroStore.h"

// Suites in the store: a change of the apps, of the apps shown from the last
// scan or of the application folders regroups the apps a quarter of a
// second after the last change of a burst; each bundle's team is read once
// for the life of the store.
namespace vantorel {

namespace fs = std::filesystem;

QCoro::Task<> groupSuites(QPointer<KestroStore> self, FlowTaskHandle task, KestroStore::InstalledApps apps,
                          std::vector<std::string> roots);

void KestroStore::appSuiteInputsDidChange() {
    emit appSuiteInputsChanged();
    InstalledApps apps = installedApps();
    std::set<std::string> listed;
    for (const auto& app : apps) listed.insert(app.bundleURL.string());
    // Adds the saved apps whose bundle path is not listed yet. With A and B installed and B and C
    // saved, `apps` becomes A, B, C, with B in its installed form.
    for (const auto& saved : lastScanRows().installedApps)
        if (!listed.contains(saved.bundleURL.string())) apps.push_back(saved);
    AppSuiteInputs inputs;
    for (const auto& app : apps) inputs.paths.push_back(app.bundleURL.string());
    // Sorted so that the same apps in another order compare equal and start no new grouping.
    std::sort(inputs.paths.begin(), inputs.paths.end());
    inputs.roots = appFolderPaths().roots;
    if (inputs == state_.appSuiteInputs) return;
    state_.appSuiteInputs = inputs;

    if (state_.appSuiteGroupingTask) state_.appSuiteGroupingTask->cancel();
    auto task = std::make_shared<FlowTask>();
    state_.appSuiteGroupingTask = task;
    QPointer<KestroStore> self(this);
    // A timer rather than a waiting flow: a store that goes away mid-burst
    // leaves nothing suspended behind.
    flowTimers_->after(suiteGroupingDelaySeconds, [self, task, apps, roots = inputs.roots] {
        // groupSuites reads `self` before its first suspension without testing it, so this check
        // has to come first.
        if (!self) return;
        if (task->isCancelled()) return;
        groupSuites(self, task, apps, roots);
    });
}

namespace {

// Clears the stored task only while it is still this one: a newer request may have put its own
// there, and clearing that would put it out of reach of a later cancel.
void finishGrouping(KestroStore& store, const FlowTaskHandle& task) {
    if (store.unpublished().appSuiteGroupingTask == task) store.unpublished().appSuiteGroupingTask = nullptr;
}

}  // namespace

// The parameters are taken by value because the coroutine's frame has to keep them across the
// suspension.
QCoro::Task<> groupSuites(QPointer<KestroStore> self, FlowTaskHandle task, KestroStore::InstalledApps apps,
                          std::vector<std::string> roots) {
    auto building = QtConcurrent::run(
        [apps, roots, known = self->unpublished().appTeamIDByPath, reader = self->appTeamIDReader(),
         stop = task->stopToken()] { return KestroStore::buildSuiteGroups(apps, roots, known, reader, stop); });
    auto result = co_await building;
    // The store may have been destroyed while the worker ran. Teams already read are kept below
    // even for a cancelled run, so that a later one can start from them.
    if (!self) co_return;
    for (auto& [path, team] : result.known) self->unpublished().appTeamIDByPath.insert_or_assign(path, team);
    finishGrouping(*self, task);
    // The last suite gone is news too: the empty list is published.
    if (task->isCancelled() || !result.groups) co_return;
    if (*result.groups != self->appSuiteGroups()) self->setAppSuiteGroups(std::move(*result.groups));
}

// An empty text in `known` stands for a bundle that was read and has no team, so it is not read
// again. A run cut short returns the teams it read but no groups.
KestroStore::SuiteGrouping KestroStore::buildSuiteGroups(const InstalledApps& apps,
                                                         const std::vector<std::string>& roots,
                                                         std::map<std::string, std::string> known,
                                                         const TeamIDReader& reader, std::stop_token stop) {
    bool cancelled = false;
    auto groups = AppSuiteGrouping::groups(apps, roots, [&](const fs::path& bundle) -> std::optional<std::string> {
        const auto path = bundle.string();
        if (const auto found = known.find(path); found != known.end())
            return found->second.empty() ? std::nullopt : std::optional(found->second);
        // After a stop, unread bundles answer "no team" without being recorded, since an entry
        // would pass for a real reading later. The flag also drops the groups built on such
        // answers.
        if (cancelled || stop.stop_requested()) {
            cancelled = true;
            return std::nullopt;
        }
        const auto team = reader ? reader(bundle) : std::nullopt;
        known[path] = team.value_or("");
        return team && !team->empty() ? team : std::nullopt;
    });
    SuiteGrouping result;
    result.known = std::move(known);
    if (!cancelled) result.groups = std::move(groups);
    return result;
}

// Returns whole every published group that holds at least one of the ids. Members known only from
// the last scan stay in a group's appIDs but have no entry in `apps`, which is filled from the
// installed apps alone.
KestroStore::SuiteContext KestroStore::suiteContext(const IDSet& appIDs) const {
    SuiteContext context;
    IDSet members;
    for (const auto& group : appSuiteGroups()) {
        const bool touched = std::any_of(group.appIDs.begin(), group.appIDs.end(),
                                         [&](const std::string& id) { return appIDs.contains(id); });
        if (!touched) continue;
        context.groups.push_back(group);
        members.insert(group.appIDs.begin(), group.appIDs.end());
    }
    for (const auto& app : installedApps())
        if (members.contains(app.id())) context.apps.push_back(app);
    return context;
}

}  // namespace vantorel
