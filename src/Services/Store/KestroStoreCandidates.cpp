/*
 * Gathers the inputs for CleaningRules and hands back the rows it picks. Ticked rows go through
 * one bundle of sources, which also feeds the count and the byte total. A safe cleanup goes
 * through a separate bundle of reads, with per-folder answers kept in an object that other threads
 * may use at the same time. That object is replaced once the state it was filled under has
 * changed. The remaining methods decide whether a row is shown and whether a path or runtime is
 * excluded.
 */
#include "Services/Store/KestroStore.h"

#include "Platform/UserDefaults.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/PolicyContext.h"
#include "Services/Simulators/SimulatorRuntimeDownloads.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/StandardizedPath.h"

// The rows a cleanup would take, read from the published lists on every call.
namespace vantorel {

// The candidates, the count and the byte total are all derived from this one bundle, so they
// follow the same selection. The values are matched to the fields of SelectionSources by position,
// so their order matters.
CleaningRules::SelectionSources KestroStore::selectionSources() const {
    const auto& selection = *scanSelection_;
    return {cacheItems(),
            devTools(),
            simulatorDevices(),
            simulatorRuntimes(),
            projectGroups(),
            devToolRepoStatusByPath(),
            selection.cacheIDs(),
            selection.devToolIDs(),
            selection.simulatorIDs(),
            selection.simulatorRuntimeIDs(),
            selection.artifactIDs(),
            DeletionSafetyPolicy::cachedHomePath(),
            cleaning_.reinstallEvaluator};
}

KestroStore::Candidates KestroStore::deletionCandidates() const {
    return CleaningRules::selectionCandidates(selectionSources());
}

// A list held for the sheet wins over the live selection, even when that list is empty; ticks
// changed meanwhile do not alter what the sheet shows.
KestroStore::Candidates KestroStore::deletionCandidatesForSheet() const {
    if (deletionSheetCandidates()) return *deletionSheetCandidates();
    return deletionCandidates();
}

std::map<std::string, std::string> KestroStore::simulatorRuntimeIDsByPath() const {
    std::map<std::string, std::string> ids;
    // Assignment through the index means that of two runtimes with the same standardized path, the
    // later one's id stays.
    for (const auto& runtime : simulatorRuntimes()) ids[standardizedPath(runtime.locationURL)] = runtime.id;
    return ids;
}

std::set<std::string> KestroStore::permanentlyDeletedCandidateIDs(const Candidates& candidates) const {
    std::set<std::string> runtimePaths;
    // Only the paths are needed here; the ids are dropped.
    for (const auto& [path, id] : simulatorRuntimeIDsByPath()) runtimePaths.insert(path);
    return CleaningRules::permanentlyDeletedIDs(candidates, runtimePaths);
}

// A single permanently deleted candidate is enough for true, and an empty candidate list is left
// to CleaningRules like any other.
bool KestroStore::confirmationRemovesSimulators(const Candidates& candidates) const {
    return !permanentlyDeletedCandidateIDs(candidates).empty();
}

std::shared_ptr<KestroStore::UnpublishedState::SafeCleanupPathAnswers> KestroStore::currentSafeCleanupPathAnswers() {
    // The deletion policy's and the reinstall rules' answers belong to one
    // scan, one access state and one set of roots.
    const bool fullAccess = hasFullDiskAccess();
    const auto policyGeneration = DeletionSafetyPolicy::policyContext()->generation;
    // A reference to the stored pointer, so the assignment below replaces the store's own set. It
    // is read through at once, so the stored pointer must never be null.
    auto& answers = state_.safeCleanupPathAnswers;
    // One differing key discards the whole set. With answers from scan generation 4 and the store
    // at 5, for example, nothing is reused even if access, policy, exclusions and overrides are
    // unchanged.
    if (answers->scanGeneration != state_.scanGeneration || answers->fullAccess != fullAccess ||
        answers->policyGeneration != policyGeneration || answers->exclusionRevision != state_.exclusionRevision ||
        answers->overridePaths != userOverridePaths()) {
        // A computation on a worker thread may still hold the old answers,
        // and over a large home they take long to free: they go off the
        // main thread.
        freeOffMainThread(std::move(answers));
        // The old pointer has just been handed away, so a new set has to be in place before the
        // keys are written.
        answers = std::make_shared<UnpublishedState::SafeCleanupPathAnswers>();
        answers->scanGeneration = state_.scanGeneration;
        answers->fullAccess = fullAccess;
        answers->policyGeneration = policyGeneration;
        answers->exclusionRevision = state_.exclusionRevision;
        answers->overridePaths = userOverridePaths();
    }
    // The caller gets shared ownership: a computation that began with this set can finish with it
    // after a later call has put another in its place.
    return answers;
}

// Works from the reads alone rather than from the store's published lists. The answers pointer
// among them must be set, since it is dereferenced without a check.
KestroStore::Candidates KestroStore::safeCleanupCandidates(const SafeCleanupCandidateReads& reads) {
    // Over a large home the policy's refusal rules and the reinstall rules
    // cost far more than the rest of a candidate, and the overview, the
    // menu and the first run ask for the same folders again and again. The
    // answers are shared with other threads, so a lookup holds the lock, an
    // answer being worked out does not.
    auto& answers = *reads.answers;
    const auto& policyOffers = reads.policyOffers;
    const auto offered = [&answers, &policyOffers](const std::filesystem::path& url) {
        {
            // The guard ends with the inner block, so the policy below is asked without the lock.
            const std::lock_guard guard(answers.lock);
            if (const auto found = answers.offered.find(url.native()); found != answers.offered.end())
                return found->second;
        }
        // A policy passed in with the reads takes the place of DeletionSafetyPolicy.
        const bool answer = policyOffers ? policyOffers(url) : DeletionSafetyPolicy::isOfferedForCleanup(url);
        const std::lock_guard guard(answers.lock);
        // Two threads can both miss the same folder and both work it out. The first answer stored
        // stays, and the other thread still returns its own.
        answers.offered.try_emplace(url.native(), answer);
        return answer;
    };
    const auto& evaluator = reads.reinstallEvaluator;
    CleaningRules::ReinstallEvaluator reinstall;
    // Without an evaluator the function stays empty and is passed on that way, so no reinstall
    // answers are looked up or stored.
    if (evaluator)
        reinstall = [&answers, &evaluator](const std::filesystem::path& url) {
            {
                const std::lock_guard guard(answers.lock);
                if (const auto found = answers.reinstall.find(url.native()); found != answers.reinstall.end())
                    return found->second;
            }
            const auto answer = evaluator(url);
            const std::lock_guard guard(answers.lock);
            answers.reinstall.try_emplace(url.native(), answer);
            return answer;
        };
    const auto& statuses = reads.repoStatusByPath;
    // Full access settles readability at once; the per-path check is only asked without it.
    const bool fullAccess = reads.fullAccess;
    const auto& readable = reads.isReadableWithoutFullDiskAccess;
    CleaningRules::SafeCleanupSources sources{
        reads.cacheItems,
        reads.devTools,
        reads.projectGroups,
        statuses,
        reads.home,
        reads.includingProjects,
        [](const CacheItem& item) { return countsAsSafeCleanup(item); },
        [&statuses](const DevTool& tool) { return countsAsSafeCleanup(tool, statuses); },
        [](const ProjectCacheArtifact& artifact) { return countsAsSafeCleanup(artifact); },
        [fullAccess, &readable](const std::filesystem::path& url) { return fullAccess || readable(url); },
        offered,
        reinstall};
    return CleaningRules::safeCleanupCandidates(sources);
}

KestroStore::Candidates KestroStore::manualSafeCleanupCandidates(bool includingProjects) {
    return safeCleanupCandidates(
        {cacheItems(), devTools(), projectGroups(), devToolRepoStatusByPath(), DeletionSafetyPolicy::cachedHomePath(),
         hasFullDiskAccess(), includingProjects,
         [this](const std::filesystem::path& url) { return isReadableWithoutFullDiskAccess(url); },
         cleaning_.isOfferedForCleanup, cleaning_.reinstallEvaluator, currentSafeCleanupPathAnswers()});
}

// True rows are hidden by both showsRow overloads, so a row can vanish before the published lists
// change.
bool KestroStore::isVisuallyRemovedBySafeCleanup(const std::vector<std::string>& paths) const {
    return CleaningRules::isVisuallyRemoved(paths, interactiveSafeCleanupTargetPaths(),
                                            interactiveSafeCleanupRemovedPaths());
}

bool KestroStore::showsRow(const DevTool& tool, SafetyFilter filter) const {
    return tool.isDetected && SafetyFilters::matches(filter, tool.safetyInfo) &&
           !isVisuallyRemovedBySafeCleanup(tool.standardizedPaths);
}

bool KestroStore::showsRow(const ProjectCacheArtifact& artifact, SafetyFilter filter) const {
    return SafetyFilters::matches(filter, artifact.safetyInfo) &&
           !isVisuallyRemovedBySafeCleanup({standardizedPath(artifact.path)});
}

int KestroStore::selectedCount() const {
    return CleaningRules::selectionTotals(selectionSources()).count;
}

qint64 KestroStore::selectedTotalBytes() const {
    return CleaningRules::selectionTotals(selectionSources()).bytes;
}

// An exclusion check set on cleaning_ replaces ExcludedPathsStore entirely; the two are not
// combined.
bool KestroStore::isExcludedByUser(const std::filesystem::path& path) const {
    return cleaning_.isExcluded ? cleaning_.isExcluded(path) : ExcludedPathsStore::isExcluded(path);
}

bool KestroStore::isRuntimeExcluded(const SimulatorRuntimeHandle& runtime) const {
    return isRuntimeExcluded(excludedSimulatorRuntimes(), runtime.imageID, runtime.build);
}

bool KestroStore::isRuntimeExcluded(const ExcludedRuntimes& excluded, const std::string& imageID,
                                    const std::string& build) {
    for (const auto& entry : excluded) {
        if (entry.imageID == imageID) return true;
        // The build is a second way to match, so an exclusion also covers a runtime whose image ID
        // differs from the recorded one.
        if (vantorel::SimulatorRuntimes::isSameBuild(entry.build, build)) return true;
    }
    return false;
}

bool KestroStore::pendingOnboardingCelebration() const {
    return defaults_->boolean("onboarding.pendingCelebration");
}

}  // namespace vantorel
