/*
 * Turns a stored user override, an explanation record and the state of a project into the level
 * and texts of a developer finding. The lookups take the override first, then the database, then a
 * fallback for unknown names. The later steps only lower a safe level to medium and leave other
 * levels as they are. For a listed artefact, artifactLevelInputs rebuilds the inputs from its
 * record and artifactVerdict decides from them. No state is kept here, so a changed override
 * counts from the next read of the store.
 */
#include "Services/Developer/DeveloperSafety.h"

#include <algorithm>

#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Services/Developer/ArtifactKinds.h"
#include "Services/Verdicts/ExplanationDatabase.h"
#include "Services/Verdicts/UserOverridesStore.h"

namespace vantorel::DeveloperSafety {
namespace {

bool hasOverride(const std::filesystem::path& path) {
    return UserOverridesStore::read(path).has_value();
}

// With the path's override as read: an artefact's verdict asks the store once.
SafetyInfo fromExplanationDatabase(std::string_view key, const std::string& friendlyFallback,
                                   std::optional<std::string> reinstallCommand,
                                   const std::optional<UserOverrideEntry>& override, const StringsTable& bundle) {
    if (override) {
        // The override supplies the verdict, but recovery steps are emptied and the reinstall
        // command is the caller's, whatever the override's verdict carried.
        auto safety = UserOverridesStore::safetyInfo(*override, friendlyFallback);
        safety.recoverySteps = {};
        safety.reinstallCommand = std::move(reinstallCommand);
        return safety;
    }
    // A null record means no match and falls through to the fallback below.
    if (const auto* record = ExplanationDatabase::matchBundledDatabase(key))
        return ExplanationDatabase::safetyInfo(*record, std::move(reinstallCommand), bundle);
    auto safety = ExplanationDatabase::safetyInfoForUnknownBundledLookup(friendlyFallback);
    safety.reinstallCommand = std::move(reinstallCommand);
    return safety;
}

}  // namespace

SafetyInfo fromExplanationDatabase(std::string_view key, const std::string& friendlyFallback,
                                   std::optional<std::string> reinstallCommand,
                                   const std::optional<std::filesystem::path>& path, const StringsTable& bundle) {
    // The type of the last-but-one argument picks the overload: an optional override entry calls
    // the helper above, not this function again. Without a path the store is not asked.
    return fromExplanationDatabase(key, friendlyFallback, std::move(reinstallCommand),
                                   path ? UserOverridesStore::read(*path) : std::nullopt, bundle);
}

SafetyInfo heldAtCheckFirst(SafetyInfo safety, const std::filesystem::path& path) {
    // The level is tested first, so the store is read only for a safe verdict.
    if (safety.level == SafetyLevel::safe && !hasOverride(path)) safety.level = SafetyLevel::medium;
    return safety;
}

SafetyInfo heldForLocalChanges(SafetyInfo safety, GitWorktreeStatus status, bool isUserOverride) {
    // Only a dirty tree counts here, and the user's choice prevails; artifactVerdict is stricter
    // on both points.
    if (status == GitWorktreeStatus::dirty && safety.level == SafetyLevel::safe && !isUserOverride)
        safety.level = SafetyLevel::medium;
    return safety;
}

bool hasLocalChanges(const std::vector<std::string>& standardizedPaths,
                     const std::map<std::string, GitWorktreeStatus>& statusByPath) {
    return std::ranges::any_of(standardizedPaths, [&](const std::string& path) {
        // Keys are compared as exact text, so both sides need the same standardized spelling. A
        // path without an entry counts as having no known changes.
        const auto found = statusByPath.find(path);
        return found != statusByPath.end() && found->second == GitWorktreeStatus::dirty;
    });
}

SafetyInfo forStaleProjectArtifact(DeletableArtifactKind kind, const std::filesystem::path& path,
                                   std::optional<std::string> reinstallCommand, SafetyLevel level,
                                   std::optional<ProjectCheckFirstReason> checkFirstReason) {
    const auto override = UserOverridesStore::read(path);
    auto safety = fromExplanationDatabase(explanationKey(kind), rowTag(kind), std::move(reinstallCommand), override,
                                          StringsTable::explanations());
    // Without an override the rule's level replaces the database's, even the unknown level of a
    // failed lookup; the texts stay.
    if (!override) safety.level = level;
    if (checkFirstReason) safety = heldAtCheckFirst(std::move(safety), path);
    return safety;
}

std::optional<ArtifactVerdict> artifactVerdict(const ArtifactLevelInputs& in) {
    using Activity = ProjectActivityPolicy::Activity;
    // Recent work with a threshold of 180 days gives no verdict at all; with 0 it goes on and gets
    // a reason below.
    if (in.activity == Activity::recent && in.staleDays != 0) return std::nullopt;
    ArtifactVerdict verdict{in.chosen.value_or(in.automatic), std::nullopt};
    if (in.activity == Activity::recent) verdict.reason = ProjectCheckFirstReason::usedRecently;
    if (in.activity == Activity::tooBig) verdict.reason = ProjectCheckFirstReason::tooBigToCheck;
    // Work not committed, or a tree whose state git could not tell, holds
    // whatever the user chose: a safe cleanup would not take the folder, so
    // no page may call it safe.
    const bool heldByGit = in.git && *in.git != GitWorktreeStatus::clean;
    // A missing lock file can lower the level but sets no reason, so a medium verdict may come
    // without one.
    const bool heldAutomatically = verdict.reason || in.reinstall == ReinstallSafetyStatus::missingLockfile;
    // A chosen safe level on a dirty tree becomes medium; on a clean tree it stays safe even when
    // the project was used recently, with the reason still reported.
    if (verdict.level == SafetyLevel::safe && (heldByGit || (!in.chosen && heldAutomatically)))
        verdict.level = SafetyLevel::medium;
    return verdict;
}

ArtifactLevelInputs artifactLevelInputs(const ProjectCacheArtifact& artifact, bool isUserOverride,
                                        std::optional<GitWorktreeStatus> git) {
    using Activity = ProjectActivityPolicy::Activity;
    ArtifactLevelInputs inputs;
    inputs.automatic = artifact.safetyInfo.level;
    if (isUserOverride) inputs.chosen = artifact.safetyInfo.level;
    // A listed project worked on recently was listed because the setting
    // was off.
    if (artifact.checkFirstReason == ProjectCheckFirstReason::usedRecently) {
        // Both values are needed: with the default of 180 days artifactVerdict would return none
        // for a project that is already listed.
        inputs.activity = Activity::recent;
        inputs.staleDays = 0;
    } else if (artifact.checkFirstReason == ProjectCheckFirstReason::tooBigToCheck) {
        inputs.activity = Activity::tooBig;
    }
    inputs.git = git;
    inputs.reinstall = artifact.reinstallSafety;
    return inputs;
}

std::optional<std::string> ndkVersion(std::string_view label) {
    constexpr std::string_view prefix = "Android NDK ";
    if (!label.starts_with(prefix)) return std::nullopt;
    // The prefix ends in a space, so "Android NDK 27.1.2" leaves "27.1.2" to be tested, while a
    // bare "Android NDK" was turned away above.
    const auto version = label.substr(prefix.size());
    if (!OldToolVersionScanPolicy::isDottedVersion(version)) return std::nullopt;
    return std::string(version);
}

}  // namespace vantorel::DeveloperSafety
