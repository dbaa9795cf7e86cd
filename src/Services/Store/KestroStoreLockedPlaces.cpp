#include "Services/Store/KestroStore.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "Platform/PlatformRoots.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/PolicyContext.h"
#include "Services/Safety/ProtectedLocations.h"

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
    for (auto signal : inputs)
        connect(this, signal, this, [this] {
            ++state_.keptReadsRevision;
            auto& memo = state_.onboardingResultsMemo;
            // The candidates of a large home are freed off the main thread;
            // a few are cheaper to free than to hand over.
            if (memo && memo->candidates.size() >= state_.keptReadsInBackgroundFrom)
                (void)QtConcurrent::run(
                    [dropped = std::make_shared<const UnpublishedState::OnboardingResultsMemo>(std::move(*memo))] {});
            memo.reset();
        });
}

bool KestroStore::areKeptSafeCleanupReadsCurrent() const {
    const auto& memo = state_.onboardingResultsMemo;
    return memo && memo->fullAccess == hasFullDiskAccess() && memo->exclusionRevision == state_.exclusionRevision &&
           memo->policyGeneration == DeletionSafetyPolicy::policyContext()->generation;
}

const KestroStore::Candidates& KestroStore::keptSafeCleanupCandidates() {
    // The reveal polls five times a second and the results read the
    // snapshot once per text they show; over a large home one computation
    // of the candidates is far too long to repeat for an unchanged list.
    // The lists themselves drop the memo when they are published.
    auto& memo = state_.onboardingResultsMemo;
    if (!areKeptSafeCleanupReadsCurrent()) {
        memo.reset();
        UnpublishedState::OnboardingResultsMemo fresh;
        fresh.fullAccess = hasFullDiskAccess();
        fresh.exclusionRevision = state_.exclusionRevision;
        fresh.policyGeneration = DeletionSafetyPolicy::policyContext()->generation;
        fresh.candidates = manualSafeCleanupCandidates(true);
        memo = std::move(fresh);
    }
    return memo->candidates;
}

namespace {

// What a worker's computation of the kept reads reads: the published lists
// themselves, which the store never changes while another holds them.
struct KeptReadsWork {
    std::shared_ptr<const KestroStore::CacheItems> cacheItems;
    std::shared_ptr<const KestroStore::DevTools> devTools;
    std::shared_ptr<const KestroStore::ProjectGroups> projectGroups;
    std::shared_ptr<const KestroStore::RepoStatusByPath> repoStatusByPath;
    std::string home;
    std::filesystem::path rootsHome;
    bool fullAccess = false;
    std::function<bool(const std::filesystem::path&)> policyOffers;
    CleaningRules::ReinstallEvaluator reinstallEvaluator;
    std::shared_ptr<KestroStore::UnpublishedState::SafeCleanupPathAnswers> answers;
    std::size_t limit = 0;
};

struct KeptReadsLanding {
    std::uint64_t revision = 0;
    bool fullAccess = false;
    int exclusionRevision = 0;
    std::uint64_t policyGeneration = 0;
    KestroStore::Candidates candidates;
    OnboardingResultsSnapshot snapshot;
    std::vector<OnboardingScanFinding> findings;
    std::size_t limit = 0;
};

// Whether the lists hold at least `least` folders; stops counting there.
bool keptReadsHaveFolders(const KestroStore& store, std::size_t least) {
    std::size_t count = 0;
    for (const auto& group : store.projectGroups())
        if ((count += group.artifacts.size()) >= least) return true;
    for (const auto& tool : store.devTools())
        if ((count += tool.paths.size()) >= least) return true;
    for (const auto& item : store.cacheItems())
        if ((count += item.locations().size()) >= least) return true;
    return count >= least;
}

}  // namespace

void KestroStore::startKeptReadsComputation(std::size_t limit) {
    // One computation at a time: one for lists published since is followed
    // by another at the first read after it lands.
    if (state_.keptReadsInFlight) return;
    const auto revision = state_.keptReadsRevision;
    state_.keptReadsInFlight = revision;
    auto work = std::make_unique<KeptReadsWork>(KeptReadsWork{
        cacheItemsShared(), devToolsShared(), projectGroupsShared(), devToolRepoStatusByPathShared(),
        DeletionSafetyPolicy::cachedHomePath(), PlatformRoots::current().home, hasFullDiskAccess(),
        cleaning_.isOfferedForCleanup, cleaning_.reinstallEvaluator, currentSafeCleanupPathAnswers(), limit});
    auto landing = std::make_shared<KeptReadsLanding>();
    landing->revision = revision;
    landing->fullAccess = hasFullDiskAccess();
    landing->exclusionRevision = state_.exclusionRevision;
    landing->policyGeneration = DeletionSafetyPolicy::policyContext()->generation;
    landing->limit = limit;
    // A watcher, not a continuation bound to the store: a store destroyed
    // while the worker runs (a test's) then simply never hears of it.
    auto* watcher = new QFutureWatcher<std::shared_ptr<KeptReadsLanding>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const auto landed = watcher->result();
        state_.keptReadsInFlight.reset();
        state_.lastBackgroundFindings = landed->findings;
        if (!state_.lastKeptSnapshot || landed->revision >= state_.lastKeptSnapshotRevision) {
            state_.lastKeptSnapshot = landed->snapshot;
            state_.lastKeptSnapshotRevision = landed->revision;
        }
        // Kept only while nothing it read has changed since.
        if (landed->revision == state_.keptReadsRevision && landed->fullAccess == hasFullDiskAccess() &&
            landed->exclusionRevision == state_.exclusionRevision &&
            landed->policyGeneration == DeletionSafetyPolicy::policyContext()->generation &&
            !areKeptSafeCleanupReadsCurrent()) {
            UnpublishedState::OnboardingResultsMemo fresh;
            fresh.fullAccess = landed->fullAccess;
            fresh.exclusionRevision = landed->exclusionRevision;
            fresh.policyGeneration = landed->policyGeneration;
            fresh.candidates = std::move(landed->candidates);
            fresh.snapshot = std::move(landed->snapshot);
            fresh.findings.emplace(landed->limit, std::move(landed->findings));
            state_.onboardingResultsMemo = std::move(fresh);
        } else if (landed->candidates.size() >= state_.keptReadsInBackgroundFrom) {
            (void)QtConcurrent::run([dropped = std::make_shared<const Candidates>(std::move(landed->candidates))] {});
        }
        emit keptSafeCleanupReadsLanded();
    });
    watcher->setFuture(QtConcurrent::run([work = std::move(work), landing]() mutable {
        // The lists are let go here: one published anew meanwhile is freed
        // off the main thread.
        const auto own = std::move(work);
        const auto readable = [home = own->rootsHome](const std::filesystem::path& url) {
            return ProtectedLocations::readablePath(url.string(), home).has_value();
        };
        landing->candidates = safeCleanupCandidates({*own->cacheItems, *own->devTools, *own->projectGroups,
                                                     *own->repoStatusByPath, own->home, own->fullAccess, true, readable,
                                                     own->policyOffers, own->reinstallEvaluator, own->answers});
        landing->snapshot = OnboardingResults::snapshot(landing->candidates, *own->cacheItems);
        const Candidates first(landing->candidates.begin(),
                               landing->candidates.begin() +
                                   static_cast<std::ptrdiff_t>(std::min(own->limit, landing->candidates.size())));
        landing->findings = OnboardingResults::findings(first, *own->cacheItems, *own->devTools, *own->projectGroups);
        return landing;
    }));
}

std::vector<OnboardingScanFinding> KestroStore::onboardingScanFindingsForReveal(std::size_t limit) {
    state_.keptReadsFindingsLimit = limit;
    if (areKeptSafeCleanupReadsCurrent() || !keptReadsHaveFolders(*this, state_.keptReadsInBackgroundFrom))
        return onboardingScanFindings(limit);
    startKeptReadsComputation(limit);
    auto findings = state_.lastBackgroundFindings;
    if (findings.size() > limit) findings.resize(limit);
    return findings;
}

OnboardingResultsSnapshot KestroStore::onboardingResultsSnapshotForResults() {
    if (areKeptSafeCleanupReadsCurrent() || !keptReadsHaveFolders(*this, state_.keptReadsInBackgroundFrom))
        return onboardingResultsSnapshot();
    startKeptReadsComputation(state_.keptReadsFindingsLimit);
    return state_.lastKeptSnapshot.value_or(OnboardingResultsSnapshot{});
}

OnboardingResultsSnapshot KestroStore::onboardingResultsSnapshot() {
    const auto& candidates = keptSafeCleanupCandidates();
    auto& memo = *state_.onboardingResultsMemo;
    if (!memo.snapshot) {
        memo.snapshot = onboardingResultsSnapshot(candidates);
        state_.lastKeptSnapshot = memo.snapshot;
        state_.lastKeptSnapshotRevision = state_.keptReadsRevision;
    }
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
