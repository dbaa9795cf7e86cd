/*
 * Removes a row's stored override, reloads the overridden paths, works out the automatic safety
 * and publishes a changed copy of the list through its setter. The resets for cache items,
 * developer tools and project artifacts share that order. A cache item clears the override of each
 * of its locations, a tool only that of its primary path, an artifact that of its own path. An id
 * or index that matches no row leaves the overrides and lists as they were.
 */
#include "Services/Store/KestroStore.h"

#include "Services/Developer/DevScanner.h"
#include "Services/Developer/DeveloperSafety.h"

#include "Services/Verdicts/ExplanationDatabase.h"
#include "Services/Verdicts/ExplanationResolver.h"
#include "Services/Verdicts/UserOverridesStore.h"
#include "Utilities/Formatting.h"

// "Reset to automatic": a row's user safety override is removed and its
// safety worked out again from the explanation database, the tier list and
// the row's own facts. Only the one row changes; the next scan judges all.
namespace vantorel {

void KestroStore::refreshUserOverridePaths() {
    setUserOverridePaths(UserOverridesStore::allOverriddenPaths());
}

// A database record for the item's definition key wins. Without a key, or with a key that has no
// record, the verdict comes from the first location's folder name and path, so the item must have
// at least one location.
SafetyInfo KestroStore::resolvedAutomaticSafety(const CacheItem& item) const {
    if (const auto& key = item.definitionKey())
        if (const auto* record = ExplanationDatabase::record(*key)) return ExplanationDatabase::safetyInfo(*record);
    const auto& first = item.locations().front();
    const auto folderName = first.path.filename().string();
    const auto headline = appDisplayName(folderName).value_or(item.appName);
    return ExplanationResolver::initialSafetyForCacheFolder(folderName, headline, first.path);
}

void KestroStore::resetCacheItemToAutomatic(const std::string& id) {
    const auto found =
        std::find_if(cacheItems().begin(), cacheItems().end(), [&](const CacheItem& item) { return item.id() == id; });
    if (found == cacheItems().end()) return;
    // Copied because the iterator points into the list that the updates below replace.
    const auto item = *found;
    for (const auto& location : item.locations()) UserOverridesStore::remove(location.path);
    refreshUserOverridePaths();
    const auto safety = resolvedAutomaticSafety(item);

    // Each call starts from the list as it now stands and finds the row by id again, so the second
    // update keeps what the first one wrote.
    const auto update = [&](auto change) {
        auto items = cacheItems();
        for (auto& row : items)
            if (row.id() == id) {
                change(row);
                break;
            }
        setCacheItems(std::move(items));
    };
    update([&](CacheItem& row) { row.safetyInfo = safety; });
    update([&](CacheItem& row) { row.appName = safety.headline; });
}

void KestroStore::resetDevToolToAutomatic(const std::string& id) {
    const auto found =
        std::find_if(devTools().begin(), devTools().end(), [&](const DevTool& tool) { return tool.id == id; });
    if (found == devTools().end()) return;
    const auto tool = *found;
    const auto path = tool.primaryOverridePath();
    // Without a primary path the reset stops here, before any override is removed.
    if (!path) return;
    UserOverridesStore::remove(*path);
    refreshUserOverridePaths();
    const auto safety = DevScanner::automaticSafetyInfo(tool.toolName, path);

    auto tools = devTools();
    for (auto& row : tools)
        if (row.id == id) {
            // Local changes are looked up over all the tool's paths. Finding none is passed on as
            // unknown, not as proof of an unchanged worktree.
            const bool dirty = DeveloperSafety::hasLocalChanges(row.standardizedPaths, devToolRepoStatusByPath());
            row.safetyInfo = DeveloperSafety::heldForLocalChanges(
                safety, dirty ? GitWorktreeStatus::dirty : GitWorktreeStatus::unknown, false);
            break;
        }
    setDevTools(std::move(tools));
}

void KestroStore::resetProjectArtifactToAutomatic(int groupIndex, int artifactIndex) {
    const auto& groups = projectGroups();
    // Valid indices run from 0 to size minus one: with three groups, -1 and 3 both return here.
    // The sign is tested first, and the size is cast so the comparison stays signed.
    if (groupIndex < 0 || groupIndex >= static_cast<int>(groups.size())) return;
    const auto& artifacts = groups[groupIndex].artifacts;
    if (artifactIndex < 0 || artifactIndex >= static_cast<int>(artifacts.size())) return;
    const auto artifact = artifacts[artifactIndex];
    UserOverridesStore::remove(artifact.path);
    refreshUserOverridePaths();
    // Automatic means the rule's own level, safe, held back by whatever holds
    // every other artefact back; the texts keep its reinstall command.
    auto safety = DeveloperSafety::forStaleProjectArtifact(
        artifact.kind, artifact.path, artifact.safetyInfo.reinstallCommand, SafetyLevel::safe, std::nullopt);
    // The verdict is judged on a copy carrying the automatic level; the original row may still
    // carry the level the override gave it.
    auto automatic = artifact;
    automatic.safetyInfo.level = safety.level;
    // While developer details are still being gathered, an unknown Git status counts as not read
    // yet and is passed as no value. Afterwards unknown is passed as a status of its own.
    const bool gitPending = isEnrichingDeveloper() && artifact.gitStatus == GitWorktreeStatus::unknown;
    // A verdict replaces only the level and leaves the texts alone; without one, the level worked
    // out above stands.
    if (const auto verdict = DeveloperSafety::artifactVerdict(DeveloperSafety::artifactLevelInputs(
            automatic, false, gitPending ? std::nullopt : std::optional(artifact.gitStatus))))
        safety.level = verdict->level;

    auto updated = projectGroups();
    updated[groupIndex].artifacts[artifactIndex].safetyInfo = std::move(safety);
    setProjectGroups(std::move(updated));
}

// Turns the ids into positions in the current list and hands over to the index version; ids that
// match nothing do nothing.
void KestroStore::resetProjectArtifactToAutomatic(const std::string& groupID, const std::string& artifactID) {
    if (const auto indices = projectArtifactIndices(groupID, artifactID))
        resetProjectArtifactToAutomatic(indices->first, indices->second);
}

}  // namespace vantorel
