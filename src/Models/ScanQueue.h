#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// One unit of scanning. Declaration order is the order of `allScanSteps`,
// which the launch plan and "scan everything" follow.
enum class ScanStep { cachesAndDevTools, largeFiles, apps, leftovers, everythingElse, commandLineTools };

inline constexpr std::array<ScanStep, 6> allScanSteps{
    ScanStep::cachesAndDevTools, ScanStep::largeFiles,     ScanStep::apps,
    ScanStep::leftovers,         ScanStep::everythingElse, ScanStep::commandLineTools,
};

// The five categories of the storage overview, in `allOverviewCategories` order.
enum class OverviewCategory { appCaches, devTools, largeFiles, apps, leftovers };

inline constexpr std::array<OverviewCategory, 5> allOverviewCategories{
    OverviewCategory::appCaches, OverviewCategory::devTools,  OverviewCategory::largeFiles,
    OverviewCategory::apps,      OverviewCategory::leftovers,
};

// The case names: "cachesAndDevTools", "appCaches", ... Exact match only.
std::string_view rawValue(ScanStep step);
std::optional<ScanStep> scanStepFromRawValue(std::string_view raw);
std::string_view rawValue(OverviewCategory category);
std::optional<OverviewCategory> overviewCategoryFromRawValue(std::string_view raw);

// Steps that read privacy-protected places are never queued without access.
bool needsFullDiskAccess(ScanStep step);
// Steps that run only when a screen asks for them: never part of the launch
// plan or of "scan everything".
bool runsOnlyOnDemand(ScanStep step);
// The overview categories a step fills, in category order; empty for the
// on-demand steps.
std::vector<OverviewCategory> categories(ScanStep step);
// The step that fills a category.
ScanStep step(OverviewCategory category);
// The step's name inside waiting and status sentences: "App Caches and
// Developer Tools" keeps its capitals, "installed apps" reads in lower case.
std::string displayName(ScanStep step);

// Which part of the junk scan is under way.
enum class CacheScanStage { idle, appCaches, devTools };

// The store's queue of scan steps: the step running now and the steps
// waiting, first to run first. `pending` never holds a step twice, and holds
// the active step only after `prioritize` was told to re-queue it.
struct ScanQueueState {
    std::optional<ScanStep> active;
    std::vector<ScanStep> pending;

    // Appends, in order, every step that is neither active nor already pending.
    void enqueue(const std::vector<ScanStep>& steps);
    // Moves the steps to the front in the given order (first occurrences).
    // Without re-queueing an active step is left running and not queued again.
    void prioritize(const std::vector<ScanStep>& steps, bool requeueingActive);
    void remove(ScanStep step);
    // Pending only: the active step alone does not count.
    bool isQueued(ScanStep step) const;
    // Whether anything but the everything-else measurement runs or waits.
    bool isRunningCategoryScan() const;
    // Makes the first pending step active and returns it; with nothing
    // pending, clears `active` and returns none.
    std::optional<ScanStep> startNext();
    void finishActive() { active.reset(); }
    void clearPending() { pending.clear(); }

    bool operator==(const ScanQueueState&) const = default;
};

// The steps the application runs by itself at start-up.
namespace LaunchScanPlan {

// In `allScanSteps` order: every automatic step not loaded this session,
// leaving out the steps that need Full Disk Access when it is missing.
std::vector<ScanStep> steps(bool hasFullDiskAccess, const std::set<ScanStep>& loadedThisSession);

}  // namespace LaunchScanPlan

}  // namespace vantorel
