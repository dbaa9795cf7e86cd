#include "Services/Developer/DeveloperSafety.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/StandardizedPath.h"

// The git states enrichment finds for project artefacts, and how they reach
// the published list.
namespace vantorel {

void KestroStore::setArtifactGitStatuses(const std::vector<std::filesystem::path>& asked,
                                         const std::vector<GitWorktreeStatus>& answersInOrder,
                                         const RepoStatusByPath& answersByPath) {
    // The states go into the groups where they stand: a new list would copy
    // every group on this thread. The list's own model draws no git state
    // nor level, so no row of it changes; the screens are told that nothing
    // else did, unless what git answered held an artefact at "Check First"
    // (uncommitted work, or a state it could not tell): its level moves
    // cards, counts and selections too.
    const bool wasPublishing = std::exchange(publishingGitStatesOnly_, true);
    const bool wasPublishingLevels = std::exchange(publishingGitStatesAndLevels_, true);
    knownRowChanges_.emplace();
    setProjectGroupsInPlace([&](ProjectGroups& groups) {
        std::size_t next = 0;
        bool inOrder = answersInOrder.size() == asked.size();
        for (const auto& group : groups)
            for (const auto& artifact : group.artifacts) {
                inOrder = inOrder && next < asked.size() && asked[next].native() == artifact.path.native();
                ++next;
            }
        inOrder = inOrder && next == asked.size();
        next = 0;
        bool levelsMoved = false;
        const auto& overrides = userOverridePaths();
        for (auto& group : groups)
            for (auto& artifact : group.artifacts) {
                if (inOrder) {
                    artifact.gitStatus = answersInOrder[next++];
                } else {
                    const auto status = answersByPath.find(standardizedPath(artifact.path));
                    artifact.gitStatus = status == answersByPath.end() ? GitWorktreeStatus::unknown : status->second;
                }
                if (artifact.safetyInfo.level != SafetyLevel::safe) continue;
                const bool chosen = !overrides.empty() && overrides.contains(standardizedPath(artifact.path));
                const auto verdict = DeveloperSafety::artifactVerdict(
                    DeveloperSafety::artifactLevelInputs(artifact, chosen, artifact.gitStatus));
                if (!verdict || verdict->level == SafetyLevel::safe) continue;
                artifact.safetyInfo.level = verdict->level;
                levelsMoved = true;
            }
        if (levelsMoved) publishingGitStatesOnly_ = wasPublishing;
        // Published even when no state moved, as a new list always was.
        return true;
    });
    knownRowChanges_.reset();
    publishingGitStatesOnly_ = wasPublishing;
    publishingGitStatesAndLevels_ = wasPublishingLevels;
}

}  // namespace vantorel
