#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Services/Cleaning/CleaningValues.h"

namespace vantorel {

class CacheItem;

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

namespace OnboardingResults {

// The candidates grouped by kind: each candidate's whole size goes to one
// kind, decided by the cache item that lists its path (none: a developer
// artefact). Only kinds with at least one byte, largest first, ties in kind
// order.
std::vector<OnboardingResultsCategory> categories(const std::vector<DeletionCandidate>& candidates,
                                                  const std::vector<CacheItem>& cacheItems);

bool isBrowserCacheItem(const CacheItem& item);
bool isSystemJunkCacheItem(const CacheItem& item);

}  // namespace OnboardingResults
}  // namespace vantorel
