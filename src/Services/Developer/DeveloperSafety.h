#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/DeveloperFindings.h"
#include "Models/GitWorktreeStatus.h"
#include "Models/SafetyInfo.h"
#include "Services/Developer/ProjectActivityPolicy.h"
#include "Services/Verdicts/StringsTable.h"

// The verdicts of developer findings that are not junk: project artefacts
// and developer-tool rows. A user override stored for the exact path always
// wins; otherwise the explanation database speaks, and a name it does not
// know is "Not Sure". Safe from any thread.
namespace vantorel::DeveloperSafety {

// The override of `path` (when given and stored) under `friendlyFallback`,
// else the database record `key` matches, else level unknown with the
// fallback as headline. The reinstall command is always the one given.
SafetyInfo fromExplanationDatabase(std::string_view key, const std::string& friendlyFallback,
                                   std::optional<std::string> reinstallCommand,
                                   const std::optional<std::filesystem::path>& path,
                                   const StringsTable& bundle = StringsTable::explanations());

// Lowers a safe verdict to "Check First" unless the user chose it for that
// path: a project worked on recently, or too big to check, is never cleaned
// without asking.
SafetyInfo heldAtCheckFirst(SafetyInfo safety, const std::filesystem::path& path);

// A verdict beside uncommitted work: a safe one is lowered to "Check
// First", whatever the rule said, unless the user chose the level for that
// path (`isUserOverride`). Every label, count and selection that reads the
// level then agrees that the folder needs a look.
SafetyInfo heldForLocalChanges(SafetyInfo safety, GitWorktreeStatus status, bool isUserOverride);

// Whether any of a tool's folders (standardized paths) is known to sit in a
// work tree with uncommitted changes.
bool hasLocalChanges(const std::vector<std::string>& standardizedPaths,
                     const std::map<std::string, GitWorktreeStatus>& statusByPath);

// What decides the level of a project artefact, wherever it is shown,
// counted or cleaned.
struct ArtifactLevelInputs {
    // The level its rule and the explanation database give.
    SafetyLevel automatic = SafetyLevel::safe;
    // The level the user chose for its path, if any.
    std::optional<SafetyLevel> chosen;
    // How recently anybody worked on the project.
    ProjectActivityPolicy::Activity activity = ProjectActivityPolicy::Activity::idle;
    // The staleness setting in days; 0 when it is off.
    int staleDays = 180;
    // The state of the work tree around it; none until git has answered.
    std::optional<GitWorktreeStatus> git;
    ReinstallSafetyStatus reinstall = ReinstallSafetyStatus::notApplicable;
    bool operator==(const ArtifactLevelInputs&) const = default;
};

struct ArtifactVerdict {
    SafetyLevel level = SafetyLevel::safe;
    std::optional<ProjectCheckFirstReason> reason;
    bool operator==(const ArtifactVerdict&) const = default;
};

// The one level of a project artefact; none when the project is not listed
// at all (worked on within the staleness period). Only "safe" is ever
// lowered, to "Check First": by uncommitted work beside it or a work tree
// whose state git could not tell, whatever else holds (the user's choice
// included); otherwise, unless the user chose the level, by recent work
// (listed only while the setting is off), by a project too big to check or
// by a missing lock file. Every page reads this level, and a safe cleanup
// takes an artefact exactly when it is "safe" and git has answered.
std::optional<ArtifactVerdict> artifactVerdict(const ArtifactLevelInputs& inputs);

// The inputs an artefact record carries, once git has answered `git` for it
// (none: not yet asked). Its level as it stands serves as the automatic one:
// the verdict only ever lowers it.
ArtifactLevelInputs artifactLevelInputs(const ProjectCacheArtifact& artifact, bool isUserOverride,
                                        std::optional<GitWorktreeStatus> git);

// A project artefact's verdict: its kind's texts, the rule's `level` (kept
// from an override instead when one is stored), held at "Check First" when a
// reason is given.
SafetyInfo forStaleProjectArtifact(DeletableArtifactKind kind, const std::filesystem::path& path,
                                   std::optional<std::string> reinstallCommand, SafetyLevel level,
                                   std::optional<ProjectCheckFirstReason> checkFirstReason);

// The version in a row label "Android NDK <dotted version>"; none for any
// other label, so every NDK version shares one explanation.
std::optional<std::string> ndkVersion(std::string_view label);

}  // namespace vantorel::DeveloperSafety
