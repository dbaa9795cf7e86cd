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
