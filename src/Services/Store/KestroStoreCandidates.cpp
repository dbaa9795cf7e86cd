#include "Services/Store/KestroStore.h"

#include "Platform/UserDefaults.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/PolicyContext.h"
#include "Services/Simulators/SimulatorRuntimeDownloads.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/StandardizedPath.h"

// The rows a cleanup would take, read from the published lists on every call.
namespace vantorel {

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

KestroStore::Candidates KestroStore::deletionCandidatesForSheet() const {
    if (deletionSheetCandidates()) return *deletionSheetCandidates();
    return deletionCandidates();
}

std::map<std::string, std::string> KestroStore::simulatorRuntimeIDsByPath() const {
    std::map<std::string, std::string> ids;
    for (const auto& runtime : simulatorRuntimes()) ids[standardizedPath(runtime.locationURL)] = runtime.id;
    return ids;
}

std::set<std::string> KestroStore::permanentlyDeletedCandidateIDs(const Candidates& candidates) const {
    std::set<std::string> runtimePaths;
    for (const auto& [path, id] : simulatorRuntimeIDsByPath()) runtimePaths.insert(path);
    return CleaningRules::permanentlyDeletedIDs(candidates, runtimePaths);
}

bool KestroStore::confirmationRemovesSimulators(const Candidates& candidates) const {
    return !permanentlyDeletedCandidateIDs(candidates).empty();
}

KestroStore::Candidates KestroStore::manualSafeCleanupCandidates(bool includingProjects) {
    const bool fullAccess = hasFullDiskAccess();
    // Over a large home the policy's refusal rules and the reinstall rules
    // cost far more than the rest of a candidate, and the overview, the
    // menu and the first run ask for the same folders again and again.
    auto& answers = state_.safeCleanupPathAnswers;
    const auto policyGeneration = DeletionSafetyPolicy::policyContext()->generation;
    if (answers.scanGeneration != state_.scanGeneration || answers.fullAccess != fullAccess ||
        answers.policyGeneration != policyGeneration) {
        answers = {};
        answers.scanGeneration = state_.scanGeneration;
        answers.fullAccess = fullAccess;
        answers.policyGeneration = policyGeneration;
    }
    const auto& policyOffers = cleaning_.isOfferedForCleanup;
    const auto offered = [&answers, &policyOffers](const std::filesystem::path& url) {
        const auto [known, isNew] = answers.offered.try_emplace(url.native(), false);
        if (isNew) known->second = policyOffers ? policyOffers(url) : DeletionSafetyPolicy::isOfferedForCleanup(url);
        return known->second;
    };
    const auto& evaluator = cleaning_.reinstallEvaluator;
    CleaningRules::ReinstallEvaluator reinstall;
    if (evaluator)
        reinstall = [&answers, &evaluator](const std::filesystem::path& url) {
            const auto [known, isNew] = answers.reinstall.try_emplace(url.native(), ReinstallSafetyStatus{});
            if (isNew) known->second = evaluator(url);
            return known->second;
        };
    CleaningRules::SafeCleanupSources sources{
        cacheItems(),
        devTools(),
        projectGroups(),
        devToolRepoStatusByPath(),
        DeletionSafetyPolicy::cachedHomePath(),
        includingProjects,
        [this](const CacheItem& item) { return countsAsSafeCleanup(item); },
        [this](const DevTool& tool) { return countsAsSafeCleanup(tool); },
        [this](const ProjectCacheArtifact& artifact) { return countsAsSafeCleanup(artifact); },
        [this, fullAccess](const std::filesystem::path& url) {
            return fullAccess || isReadableWithoutFullDiskAccess(url);
        },
        offered,
        reinstall};
    return CleaningRules::safeCleanupCandidates(sources);
}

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
        if (vantorel::SimulatorRuntimes::isSameBuild(entry.build, build)) return true;
    }
    return false;
}

bool KestroStore::pendingOnboardingCelebration() const {
    return defaults_->boolean("onboarding.pendingCelebration");
}

}  // namespace vantorel
