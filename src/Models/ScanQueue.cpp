/*
 * Keeps the order in which scan steps run and ties each step to the overview categories it fills.
 * Steps wait in `pending` without duplicates; `startNext` moves the front one to `active`, where
 * it stays until the next call replaces or clears it. The launch plan picks the steps to run from
 * the access granted and what is already loaded, and returns them without touching a queue.
 */
#include "Models/ScanQueue.h"

#include <algorithm>

#include "Models/RawValues.h"
#include "Utilities/Localization.h"

namespace vantorel {
namespace {

constexpr RawValueTable<ScanStep, 6> stepTable{{{
    {ScanStep::cachesAndDevTools, "cachesAndDevTools"},
    {ScanStep::largeFiles, "largeFiles"},
    {ScanStep::apps, "apps"},
    {ScanStep::leftovers, "leftovers"},
    {ScanStep::everythingElse, "everythingElse"},
    {ScanStep::commandLineTools, "commandLineTools"},
}}};

constexpr RawValueTable<OverviewCategory, 5> categoryTable{{{
    {OverviewCategory::appCaches, "appCaches"},
    {OverviewCategory::devTools, "devTools"},
    {OverviewCategory::largeFiles, "largeFiles"},
    {OverviewCategory::apps, "apps"},
    {OverviewCategory::leftovers, "leftovers"},
}}};

bool contains(const std::vector<ScanStep>& steps, ScanStep step) {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
}

}  // namespace

std::string_view rawValue(ScanStep step) {
    return stepTable.text(step);
}
std::optional<ScanStep> scanStepFromRawValue(std::string_view raw) {
    return stepTable.parse(raw);
}
std::string_view rawValue(OverviewCategory category) {
    return categoryTable.text(category);
}
std::optional<OverviewCategory> overviewCategoryFromRawValue(std::string_view raw) {
    return categoryTable.parse(raw);
}

bool needsFullDiskAccess(ScanStep step) {
    return step == ScanStep::largeFiles || step == ScanStep::apps || step == ScanStep::leftovers;
}

bool runsOnlyOnDemand(ScanStep step) {
    return step == ScanStep::everythingElse || step == ScanStep::commandLineTools;
}

// Derived by asking every category for its step, so the mapping is kept in one place.
// `cachesAndDevTools` yields two categories; `everythingElse` and `commandLineTools` yield none.
std::vector<OverviewCategory> categories(ScanStep step) {
    std::vector<OverviewCategory> filled;
    for (auto category : allOverviewCategories)
        if (vantorel::step(category) == step) filled.push_back(category);
    return filled;
}

ScanStep step(OverviewCategory category) {
    switch (category) {
    case OverviewCategory::appCaches:
    case OverviewCategory::devTools:
        return ScanStep::cachesAndDevTools;
    case OverviewCategory::largeFiles:
        return ScanStep::largeFiles;
    case OverviewCategory::apps:
        return ScanStep::apps;
    case OverviewCategory::leftovers:
        return ScanStep::leftovers;
    }
    return ScanStep::cachesAndDevTools;
}

void ScanQueueState::enqueue(const std::vector<ScanStep>& steps) {
    for (auto step : steps) {
        // An empty `active` equals no step, so with nothing running only the waiting steps are
        // checked. Steps already waiting keep their place.
        if (step == active || contains(pending, step)) continue;
        pending.push_back(step);
    }
}

// Moves the steps to the front in the order given. With largeFiles, apps, leftovers waiting,
// asking for leftovers, largeFiles gives leftovers, largeFiles, apps. With `requeueingActive` the
// running step may be queued as well, so that it runs once more.
void ScanQueueState::prioritize(const std::vector<ScanStep>& steps, bool requeueingActive) {
    std::vector<ScanStep> requested;
    for (auto step : steps) {
        if (!requeueingActive && step == active) continue;
        if (!contains(requested, step)) requested.push_back(step);
    }
    // Taking the requested steps out before inserting them keeps each step in the queue once.
    std::erase_if(pending, [&](ScanStep step) { return contains(requested, step); });
    pending.insert(pending.begin(), requested.begin(), requested.end());
}

// Affects waiting steps only; a running one stays `active`.
void ScanQueueState::remove(ScanStep step) {
    std::erase(pending, step);
}

bool ScanQueueState::isQueued(ScanStep step) const {
    return contains(pending, step);
}

// True for waiting steps as well as the running one. Only `everythingElse` is left out;
// `commandLineTools` counts although it fills no category.
bool ScanQueueState::isRunningCategoryScan() const {
    if (active && *active != ScanStep::everythingElse) return true;
    return std::any_of(pending.begin(), pending.end(), [](ScanStep step) { return step != ScanStep::everythingElse; });
}

// Has to be called once more after the last step ends: the call that finds the queue empty is what
// clears `active`.
std::optional<ScanStep> ScanQueueState::startNext() {
    if (pending.empty()) {
        active.reset();
        return std::nullopt;
    }
    active = pending.front();
    pending.erase(pending.begin());
    return active;
}

// Without Full Disk Access only `cachesAndDevTools` can remain, as the other steps either need
// access or run on demand. The result follows the order of `allScanSteps`.
std::vector<ScanStep> LaunchScanPlan::steps(bool hasFullDiskAccess, const std::set<ScanStep>& loadedThisSession) {
    std::vector<ScanStep> plan;
    for (auto step : allScanSteps) {
        if (runsOnlyOnDemand(step) || loadedThisSession.contains(step)) continue;
        if (needsFullDiskAccess(step) && !hasFullDiskAccess) continue;
        plan.push_back(step);
    }
    return plan;
}

std::string displayName(ScanStep step) {
    switch (step) {
    case ScanStep::cachesAndDevTools:
        return localized("App Caches and Developer Tools");
    case ScanStep::largeFiles:
        return localized("Large Files");
    case ScanStep::apps:
        return localized("installed apps");
    case ScanStep::leftovers:
        return localized("leftovers from deleted apps");
    case ScanStep::everythingElse:
        return localized("Everything else");
    case ScanStep::commandLineTools:
        return localized("command-line tools");
    }
    return {};
}

}  // namespace vantorel
