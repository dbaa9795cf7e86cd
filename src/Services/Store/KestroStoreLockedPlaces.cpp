#include "Services/Store/KestroStore.h"

#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <thread>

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

// What one computation of the kept reads on the worker thread reads: the
// published lists themselves, which the store never changes while another
// holds them, and what the store knew of them when it asked.
struct KeptSafeCleanupReadsRequest {
    std::uint64_t revision = 0;
    bool fullAccess = false;
    int exclusionRevision = 0;
    std::uint64_t policyGeneration = 0;
    std::shared_ptr<const KestroStore::CacheItems> cacheItems;
    std::shared_ptr<const KestroStore::DevTools> devTools;
    std::shared_ptr<const KestroStore::ProjectGroups> projectGroups;
    std::shared_ptr<const KestroStore::RepoStatusByPath> repoStatusByPath;
    std::string home;
    std::filesystem::path rootsHome;
    std::shared_ptr<KestroStore::UnpublishedState::SafeCleanupPathAnswers> answers;
    std::size_t limit = 0;
};

struct KeptSafeCleanupReadsLanding {
    std::uint64_t revision = 0;
    bool fullAccess = false;
    int exclusionRevision = 0;
    std::uint64_t policyGeneration = 0;
    std::size_t limit = 0;
    KestroStore::Candidates candidates;
    OnboardingResultsSnapshot snapshot;
    std::shared_ptr<const std::vector<OnboardingScanFinding>> findings;
};

// One thread for the life of the store. A thread of the shared pool would
// have to be started again after every idle half minute, and a task handed
// to it allocates on the main thread; here the main thread only moves a
// request in and a landing out. Whatever the thread allocates it also
// frees, and the large lists the main thread lets go of are freed here too,
// so the allocator never tidies up after them on the main thread.
class KeptSafeCleanupReadsWorker {
public:
    KeptSafeCleanupReadsWorker(std::function<void()> announceLanding,
                               std::function<bool(const std::filesystem::path&)> policyOffers,
                               CleaningRules::ReinstallEvaluator reinstallEvaluator)
        : announceLanding_(std::move(announceLanding)),
          policyOffers_(std::move(policyOffers)),
          reinstallEvaluator_(std::move(reinstallEvaluator)) {
        garbage_.reserve(keptReadsGarbageRoom);
        thread_ = std::thread([this] { run(); });
    }

    ~KeptSafeCleanupReadsWorker() {
        {
            const std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    KeptSafeCleanupReadsWorker(const KeptSafeCleanupReadsWorker&) = delete;
    KeptSafeCleanupReadsWorker& operator=(const KeptSafeCleanupReadsWorker&) = delete;

    // The store asks for one computation at a time.
    void compute(KeptSafeCleanupReadsRequest request) {
        {
            const std::lock_guard guard(lock_);
            request_ = std::move(request);
        }
        wake_.notify_one();
    }

    std::unique_ptr<KeptSafeCleanupReadsLanding> takeLanding() {
        const std::lock_guard guard(lock_);
        return std::move(landed_);
    }

    void dispose(std::shared_ptr<const void> garbage) {
        if (!garbage) return;
        {
            const std::lock_guard guard(lock_);
            garbage_.push_back(std::move(garbage));
        }
        wake_.notify_one();
    }

private:
    static constexpr std::size_t keptReadsGarbageRoom = 16;

    void run() {
        // Swapped with the store's list under the lock, so both keep their
        // room and handing garbage over allocates nothing.
        std::vector<std::shared_ptr<const void>> freeing;
        freeing.reserve(keptReadsGarbageRoom);
        std::unique_lock lock(lock_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || request_ || !garbage_.empty(); });
            if (!garbage_.empty()) {
                freeing.swap(garbage_);
                lock.unlock();
                freeing.clear();
                lock.lock();
                continue;
            }
            if (stopping_) return;
            auto request = std::move(*request_);
            request_.reset();
            lock.unlock();
            auto landing = computeLanding(std::move(request));
            lock.lock();
            landed_ = std::move(landing);
            announceLanding_();
        }
    }

    std::unique_ptr<KeptSafeCleanupReadsLanding> computeLanding(KeptSafeCleanupReadsRequest request) const {
        auto landing = std::make_unique<KeptSafeCleanupReadsLanding>();
        landing->revision = request.revision;
        landing->fullAccess = request.fullAccess;
        landing->exclusionRevision = request.exclusionRevision;
        landing->policyGeneration = request.policyGeneration;
        landing->limit = request.limit;
        const auto readable = [home = request.rootsHome](const std::filesystem::path& url) {
            return ProtectedLocations::readablePath(url.string(), home).has_value();
        };
        landing->candidates = KestroStore::safeCleanupCandidates(
            {*request.cacheItems, *request.devTools, *request.projectGroups, *request.repoStatusByPath, request.home,
             request.fullAccess, true, readable, policyOffers_, reinstallEvaluator_, request.answers});
        landing->snapshot = OnboardingResults::snapshot(landing->candidates, *request.cacheItems);
        const KestroStore::Candidates first(
            landing->candidates.begin(), landing->candidates.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                           request.limit, landing->candidates.size())));
        landing->findings = std::make_shared<const std::vector<OnboardingScanFinding>>(
            OnboardingResults::findings(first, *request.cacheItems, *request.devTools, *request.projectGroups));
        // The lists are let go here with the request: one published anew
        // meanwhile is freed off the main thread.
        return landing;
    }

    std::function<void()> announceLanding_;
    std::function<bool(const std::filesystem::path&)> policyOffers_;
    CleaningRules::ReinstallEvaluator reinstallEvaluator_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::optional<KeptSafeCleanupReadsRequest> request_;
    std::unique_ptr<KeptSafeCleanupReadsLanding> landed_;
    std::vector<std::shared_ptr<const void>> garbage_;
    std::thread thread_;
};

void KestroStore::freeOffMainThread(std::shared_ptr<const void> garbage) {
    if (keptReadsWorker_) keptReadsWorker_->dispose(std::move(garbage));
}

void KestroStore::connectKeptSafeCleanupReads() {
    keptReadsWorker_ = std::make_shared<KeptSafeCleanupReadsWorker>(
        // Runs on the worker thread: the landing is taken in on the main
        // thread, and never once the store is gone.
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { landKeptReads(); }, Qt::QueuedConnection);
        },
        cleaning_.isOfferedForCleanup, cleaning_.reinstallEvaluator);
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
                freeOffMainThread(std::make_shared<const UnpublishedState::OnboardingResultsMemo>(std::move(*memo)));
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

const std::shared_ptr<const std::vector<OnboardingScanFinding>>& noKeptScanFindings() {
    static const auto none = std::make_shared<const std::vector<OnboardingScanFinding>>();
    return none;
}

}  // namespace

void KestroStore::startKeptReadsComputation(std::size_t limit) {
    // One computation at a time: one for lists published since is followed
    // by another at the first read after it lands.
    if (state_.keptReadsInFlight || !keptReadsWorker_) return;
    const auto revision = state_.keptReadsRevision;
    state_.keptReadsInFlight = revision;
    keptReadsWorker_->compute({revision, hasFullDiskAccess(), state_.exclusionRevision,
                               DeletionSafetyPolicy::policyContext()->generation, cacheItemsShared(), devToolsShared(),
                               projectGroupsShared(), devToolRepoStatusByPathShared(),
                               DeletionSafetyPolicy::cachedHomePath(), PlatformRoots::current().home,
                               currentSafeCleanupPathAnswers(), limit});
}

void KestroStore::landKeptReads() {
    auto landed = keptReadsWorker_->takeLanding();
    if (!landed) return;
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
        auto& memo = state_.onboardingResultsMemo;
        if (memo) freeOffMainThread(std::make_shared<const UnpublishedState::OnboardingResultsMemo>(std::move(*memo)));
        UnpublishedState::OnboardingResultsMemo fresh;
        fresh.fullAccess = landed->fullAccess;
        fresh.exclusionRevision = landed->exclusionRevision;
        fresh.policyGeneration = landed->policyGeneration;
        fresh.candidates = std::move(landed->candidates);
        fresh.snapshot = std::move(landed->snapshot);
        fresh.findings.emplace(landed->limit, landed->findings);
        memo = std::move(fresh);
    }
    // Candidates nobody keeps go back to the thread that made them.
    freeOffMainThread(std::shared_ptr<const KeptSafeCleanupReadsLanding>(std::move(landed)));
    emit keptSafeCleanupReadsLanded();
}

std::shared_ptr<const std::vector<OnboardingScanFinding>> KestroStore::onboardingScanFindingsForReveal(
    std::size_t limit) {
    state_.keptReadsFindingsLimit = limit;
    if (areKeptSafeCleanupReadsCurrent() || !keptReadsHaveFolders(*this, state_.keptReadsInBackgroundFrom))
        return keptScanFindings(limit);
    startKeptReadsComputation(limit);
    const auto& last = state_.lastBackgroundFindings;
    if (!last) return noKeptScanFindings();
    if (last->size() <= limit) return last;
    return std::make_shared<const std::vector<OnboardingScanFinding>>(
        last->begin(), last->begin() + static_cast<std::ptrdiff_t>(limit));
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

std::shared_ptr<const std::vector<OnboardingScanFinding>> KestroStore::keptScanFindings(std::size_t limit) {
    const auto& candidates = keptSafeCleanupCandidates();
    auto& memo = *state_.onboardingResultsMemo;
    if (!memo.findings || memo.findings->first != limit) {
        const Candidates first(candidates.begin(),
                               candidates.begin() + static_cast<std::ptrdiff_t>(std::min(limit, candidates.size())));
        memo.findings.emplace(limit,
                              std::make_shared<const std::vector<OnboardingScanFinding>>(onboardingFindings(first)));
    }
    return memo.findings->second;
}

std::vector<OnboardingScanFinding> KestroStore::onboardingScanFindings(std::size_t limit) {
    return *keptScanFindings(limit);
}

LockedPlacesFindings KestroStore::lockedPlacesFindings() {
    return LockedPlacesFindings::from(
        manualSafeCleanupCandidates(true), [this](const Candidates& locked) { return resultsCategories(locked); },
        PlatformRoots::current().home);
}

QCoro::Task<LockedPlacesFindings> KestroStore::scanLockedPlaces(std::stop_token stop) {
    co_await scanAll();
    const auto stillWorking = [this] {
        return isProjectDiscoveryUnderway() || isEnrichingDeveloper() || isEnrichingGeneral();
    };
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
