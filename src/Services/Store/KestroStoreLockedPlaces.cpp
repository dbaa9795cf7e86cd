#include "Services/Store/KestroStore.h"

#include "Platform/PlatformRoots.h"

// What a Full Disk Access grant reveals: the safe junk that lay in the
// places the scanners could not read before.
namespace vantorel {

std::vector<OnboardingResultsCategory> KestroStore::resultsCategories(const Candidates& candidates) const {
    return OnboardingResults::categories(candidates, cacheItems());
}

OnboardingResultsSnapshot KestroStore::onboardingResultsSnapshot(const Candidates& candidates) const {
    return OnboardingResults::snapshot(candidates, cacheItems());
}

OnboardingResultsSnapshot KestroStore::onboardingResultsSnapshot() {
    return onboardingResultsSnapshot(manualSafeCleanupCandidates(true));
}

std::vector<OnboardingScanFinding> KestroStore::onboardingFindings(const Candidates& candidates) const {
    return OnboardingResults::findings(candidates, cacheItems(), devTools(), projectGroups());
}

std::vector<OnboardingScanFinding> KestroStore::onboardingScanFindings(std::size_t limit) {
    auto candidates = manualSafeCleanupCandidates(true);
    if (candidates.size() > limit) candidates.resize(limit);
    return onboardingFindings(candidates);
}

LockedPlacesFindings KestroStore::lockedPlacesFindings() {
    return LockedPlacesFindings::from(
        manualSafeCleanupCandidates(true), [this](const Candidates& locked) { return resultsCategories(locked); },
        PlatformRoots::current().home);
}

QCoro::Task<LockedPlacesFindings> KestroStore::scanLockedPlaces(std::stop_token stop) {
    co_await scanAll();
    const auto stillWorking = [this] { return isScanningProjects() || isEnrichingDeveloper() || isEnrichingGeneral(); };
    // Project discovery can take minutes in a large home; the reveal shows
    // what is known by then and says more may turn up.
    const double deadline = flowTimers_->now() + lockedPlacesSettleSeconds;
    while (stillWorking() && flowTimers_->now() < deadline && !stop.stop_requested()) {
        FlowSleep poll(*flowTimers_, lockedPlacesPollSeconds, stop);
        co_await poll;
    }
    auto findings = lockedPlacesFindings();
    findings.isPartial = stillWorking();
    co_return findings;
}

}  // namespace vantorel
