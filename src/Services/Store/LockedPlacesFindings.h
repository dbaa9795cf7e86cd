#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "Services/Cleaning/CleaningValues.h"
#include "Services/Store/OnboardingResults.h"

namespace vantorel {

// What the privacy-protected places of the home folder hold of a safe
// cleanup, measured after Full Disk Access arrives.
struct LockedPlacesFindings {
    // Below this the reveal says a sentence instead of leading with a figure.
    static constexpr std::int64_t leadingFigureBytes = 500LL * 1'048'576;

    std::int64_t bytes = 0;
    std::vector<OnboardingResultsCategory> categories;  // largest first
    // Some scanning still ran when the findings were taken.
    bool isPartial = false;

    bool isWorthLeadingWith() const { return bytes >= leadingFigureBytes; }

    using Categorize = std::function<std::vector<OnboardingResultsCategory>(const std::vector<DeletionCandidate>&)>;
    // The candidates inside a protected place (a lexical, case-insensitive
    // test against `home`), in their order, summed and categorised.
    static LockedPlacesFindings from(const std::vector<DeletionCandidate>& candidates, const Categorize& categorize,
                                     const std::filesystem::path& home);

    bool operator==(const LockedPlacesFindings&) const = default;
};

}  // namespace vantorel
