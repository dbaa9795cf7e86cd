/*
 * Picks the deletion candidates that lie in protected places, adds up their sizes and has the
 * caller's function sort them into categories.
 */
#include "Services/Store/LockedPlacesFindings.h"

#include "Services/Safety/ProtectedLocations.h"

namespace vantorel {

LockedPlacesFindings LockedPlacesFindings::from(const std::vector<DeletionCandidate>& candidates,
                                                const Categorize& categorize, const std::filesystem::path& home) {
    std::vector<DeletionCandidate> locked;
    LockedPlacesFindings findings;
    for (const auto& candidate : candidates) {
        if (!ProtectedLocations::contains(candidate.path, home)) continue;
        findings.bytes += candidate.sizeBytes;
        locked.push_back(candidate);
    }
    // Called even when nothing was locked, so `categorize` has to accept an empty list. isPartial
    // stays false here.
    findings.categories = categorize(locked);
    return findings;
}

}  // namespace vantorel
