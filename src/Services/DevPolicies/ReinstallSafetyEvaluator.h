#pragma once

#include <filesystem>
#include <vector>

#include "Models/ReinstallSafetyStatus.h"
#include "Services/DevPolicies/ProjectArtifactCatalog.h"

namespace vantorel {

// Whether a build product or dependency folder can be restored by its
// project: the folder's parent (the project root) is searched for the
// rebuild markers and lockfiles that the artefact rules name. The folder's
// own contents are never read.
namespace ReinstallSafetyEvaluator {

// `reinstallable` as soon as one rule finds its proof in the project root;
// `missingLockfile` when some rule expected proof and none found it;
// `notApplicable` when no rule speaks about the folder. What `knownBeside`
// knows of the artefact's parent folder is not looked up again.
ReinstallSafetyStatus status(const std::vector<ProjectArtifactRule>& rules, const std::filesystem::path& artifactURL,
                             const KnownFolderItems& knownBeside = {});

// The catalog rules whose artefact folder name equals the folder's name,
// ignoring letter case.
std::vector<ProjectArtifactRule> rulesForFolderName(const ProjectArtifactCatalog::RulesByFolderName& catalog,
                                                    const std::filesystem::path& folder);

// The status of deleting a project artefact of a kind, by that kind's rules.
ReinstallSafetyStatus evaluate(DeletableArtifactKind kind, const std::filesystem::path& artifactURL,
                               const KnownFolderItems& knownBeside = {});

// The status of deleting a folder chosen by name (a cache or developer
// folder), judged by the catalog's rules for that name.
ReinstallSafetyStatus evaluateByFolderNameDeleting(const std::filesystem::path& folder);

}  // namespace ReinstallSafetyEvaluator

}  // namespace vantorel
