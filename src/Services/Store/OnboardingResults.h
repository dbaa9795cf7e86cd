#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Models/CacheItem.h"
#include "Models/DeveloperFindings.h"
#include "Services/Cleaning/CleaningValues.h"

namespace vantorel {

// One group of what a safe cleanup would take, as onboarding and the
// look-deeper reveal show it: a kind and its byte total.
struct OnboardingResultsCategory {
    // Declaration order is the tie-break order of a result list.
    enum class Kind { appCaches, devArtifacts, browserCaches, systemJunk };
    Kind kind = Kind::appCaches;
    std::int64_t bytes = 0;

    std::string title() const;
    std::string_view symbol() const;
    bool operator==(const OnboardingResultsCategory&) const = default;
};

// What a safe cleanup would take, as the results of the first scan show
// it: the total of every candidate and its categories.
struct OnboardingResultsSnapshot {
    std::int64_t totalBytes = 0;
    std::vector<OnboardingResultsCategory> categories;
    bool operator==(const OnboardingResultsSnapshot&) const = default;
};

// The icon of a first-scan row: the finding that lists its path, or a
// symbol name when none does.
using OnboardingFindingIcon = std::variant<std::string, CacheItem, DevTool, ProjectGroup>;

// One row of the first scan's paced reveal. `id` is the candidate's
// standardized path, unique within one reveal.
struct OnboardingScanFinding {
    std::string id;
    std::string title;
    std::string formattedSize;
    OnboardingFindingIcon icon;
    bool operator==(const OnboardingScanFinding&) const = default;
};

namespace OnboardingResults {

// The candidates grouped by kind: each candidate's whole size goes to one
// kind, decided by the cache item that lists its path (none: a developer
// artefact). Only kinds with at least one byte, largest first, ties in kind
// order.
std::vector<OnboardingResultsCategory> categories(const std::vector<DeletionCandidate>& candidates,
                                                  const std::vector<CacheItem>& cacheItems);

OnboardingResultsSnapshot snapshot(const std::vector<DeletionCandidate>& candidates,
                                   const std::vector<CacheItem>& cacheItems);

// One finding per candidate, in candidate order, with the icon of whatever
// lists its path: a cache item over a developer tool over a project.
std::vector<OnboardingScanFinding> findings(const std::vector<DeletionCandidate>& candidates,
                                            const std::vector<CacheItem>& cacheItems,
                                            const std::vector<DevTool>& devTools,
                                            const std::vector<ProjectGroup>& projectGroups);

bool isBrowserCacheItem(const CacheItem& item);
bool isSystemJunkCacheItem(const CacheItem& item);

}  // namespace OnboardingResults
}  // namespace vantorel
