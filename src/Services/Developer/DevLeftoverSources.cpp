/*
 * Wraps each leftover policy in a callable that takes the home folder, the access level and the
 * scan date and returns labels with candidate paths. The placeholder scan calls them in list order
 * after the catalog and filters the paths itself, so a folder named here may still end up in no
 * row. The flag beside each callable makes that scan skip it unless access is full.
 */
#include "Services/DevPolicies/AgentWorktreeScanPolicy.h"
#include "Services/DevPolicies/CursorAgentLeftoverScanPolicy.h"
#include "Services/DevPolicies/EditorWorkspaceStoragePolicy.h"
#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Services/DevPolicies/PlaywrightBuildScanPolicy.h"
#include "Services/Developer/DevScanner.h"
#include "Services/Safety/DeletionSafetyPolicy.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/ProcessEnvironment.h"

// The leftover policies as sources of the developer-tool scan.
namespace vantorel {

namespace fs = std::filesystem;

namespace {

// Takes the list by value so that labels and paths can be moved out of it instead of copied.
std::vector<DevCacheDefinition> asDefinitions(std::vector<PolicyDefinition> found) {
    std::vector<DevCacheDefinition> definitions;
    for (auto& one : found) definitions.push_back({std::move(one.label), std::move(one.paths)});
    return definitions;
}

std::vector<DevCacheDefinition> agentLeftoverDefinitions(const fs::path& home) {
    // Listed first because the worktree search below takes these projects as input.
    const auto projects = AgentWorktreeScanPolicy::claudeCodeProjects(home);
    const auto worktrees =
        AgentWorktreeScanPolicy::orphanedWorktrees(home, projects, AgentWorktreeScanPolicy::LiveContext::current(home));
    const auto leftovers = CursorAgentLeftoverScanPolicy::unusedJunkProjectNamespaces(
        home, CursorAgentLeftoverScanPolicy::LiveContext::current(home));
    std::vector<DevCacheDefinition> definitions;
    if (!worktrees.empty()) definitions.push_back({std::string(AgentWorktreeScanPolicy::rowLabel), worktrees});
    if (!leftovers.empty()) definitions.push_back({"Cursor Agent Leftovers", leftovers});
    return definitions;
}

}  // namespace

std::vector<DevScanner::DefinitionSource> DevScanner::liveLeftoverSources() {
    // The order shows in the result: placeholder rows all have size 0 and the later sort is
    // stable, so rows keep the order in which their keys first appear, catalog rows ahead of
    // these.
    return {
        {[](const fs::path& home, ScanAccess access, Date) {
             return asDefinitions(
                 EditorWorkspaceStoragePolicy::definitions(home, access, ProtectedLocations::privacyRules(home)));
         },
         false},
        {[](const fs::path& home, ScanAccess, Date) {
             return asDefinitions(DeletionSafetyPolicy::oldCLIVersionDefinitions(home));
         },
         false},
        {[](const fs::path& home, ScanAccess, Date now) {
             const auto android =
                 OldToolVersionScanPolicy::AndroidContext::current(home.string(), processEnvironment());
             return asDefinitions(
                 OldToolVersionScanPolicy::definitions(home, now, android, ProtectedLocations::privacyRules(home)));
         },
         false},
        {[](const fs::path& home, ScanAccess access, Date now) {
             return asDefinitions(
                 PlaywrightBuildScanPolicy::definitions(home, access, now, ProtectedLocations::privacyRules(home)));
         },
         false},
        {[](const fs::path& home, ScanAccess, Date) { return agentLeftoverDefinitions(home); }, true},
    };
}

}  // namespace vantorel
