#include "Services/Store/KestroStore.h"

#include <algorithm>

#include "Platform/PlatformRoots.h"
#include "Services/Safety/PolicyContext.h"

// What a Full Disk Access grant reveals: the safe junk that lay in the
// places the scanners could not read before.
namespace vantorel {

std::vector<OnboardingResultsCategory> KestroStore::resultsCategories(const Candidates& candidates) const {
    return OnboardingResults::categories(candidates, cacheItems());
}

OnboardingResultsSnapshot KestroStore::onboardingResultsSnapshot(const Candidates& candidates) const {
    return OnboardingResults::snapshot(candidates, cacheItems());
}

void KestroStore::connectKeptSafeCleanupReads() {
    // A setter announces the new value before its observer runs, and a
    // screen may read the figures in its slot: the kept reads go first,
    // ahead of every slot connected later.
    const auto inputs = {
        &KestroStore::cacheItemsChanged,        &KestroStore::devToolsChanged,
        &KestroStore::projectGroupsChanged,     &KestroStore::devToolRepoStatusByPathChanged,
        &KestroStore::hasFullDiskAccessChanged, &KestroStore::excludedPathsChanged,
    };
    for (auto signal : inputs) connect(this, signal, this, [this] { state_.onboardingResultsMemo.reset(); });
}

const KestroStore::Candidates& KestroStore::keptSafeCleanupCandidates() {
    // The reveal polls five times a second and the results read the
    // snapshot once per text they show; over a large home one computation
    // of the candidates is far too long to repeat for an unchanged list.
    // The lists themselves drop the memo when they are published.
    const bool fullAccess = hasFullDiskAccess();
    const auto generation = DeletionSafetyPolicy::policyContext()->generation;
    auto& memo = state_.onboardingResultsMemo;
    if (!memo || memo->fullAccess != fullAccess || memo->exclusionRevision != state_.exclusionRevision ||
        memo->policyGeneration != generation) {
        memo.reset();
        UnpublishedState::OnboardingResultsMemo fresh;
        fresh.fullAccess = fullAccess;
        fresh.exclusionRevision = state_.exclusionRevision;
        fresh.policyGeneration = generation;
        fresh.candidates = manualSafeCleanupCandidates(true);
        memo = std::move(fresh);
    }
    return memo->candidates;
}

OnboardingResultsSnapshot KestroStore::onboardingResultsSnapshot() {
    const auto& candidates = keptSafeCleanupCandidates();
    auto& memo = *state_.onboardingResultsMemo;
    if (!memo.snapshot) memo.snapshot = onboardingResultsSnapshot(candidates);
    return *memo.snapshot;
}

std::vector<OnboardingScanFinding> KestroStore::onboardingFindings(const Candidates& candidates) const {
    return OnboardingResults::findings(candidates, cacheItems(), devTools(), projectGroups());
}

std::vector<OnboardingScanFinding> KestroStore::onboardingScanFindings(std::size_t limit) {
    const auto& candidates = keptSafeCleanupCandidates();
    auto& memo = *state_.onboardingResultsMemo;
    if (!memo.findings || memo.findings->first != limit) {
        const Candidates first(candidates.begin(),
                               candidates.begin() + static_cast<std::ptrdiff_t>(std::min(limit, candidates.size())));
        memo.findings.emplace(limit, onboardingFindings(first));
    }
    return memo.findings->second;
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
