/*
 * Fills three tables of callable rules with the live policies of the features, so that code
 * holding a table can ask whether a path may go without naming the policy behind it. Each `live()`
 * builds a fresh table whose lambdas capture nothing: roots, catalogs and the environment are
 * asked for when a rule is called, not when the table is built. Only the agent-leftover check
 * combines several policies itself; the other rules pass their question on.
 */
#include "Services/Deletion/DeletionRules.h"

#include "Platform/AppBundleReach.h"
#include "Platform/PlatformRoots.h"
#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/Apps/AppFolders.h"
#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/CommandLineTools/Scan/CommandLineToolScanPolicy.h"
#include "Services/DevPolicies/AgentWorktreeScanPolicy.h"
#include "Services/DevPolicies/CursorAgentLeftoverScanPolicy.h"
#include "Services/LargeFiles/AIModelScanPolicy.h"
#include "Services/LargeFiles/LargeFileScanPolicy.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {

// Leftovers of coding agents: a Cursor project folder must be one of its
// temporary leftovers (and, when it is also a worktree, one git lets go);
// any other worktree must pass its deletion-time boundary.
bool mayAgentLeftoverProceed(const fs::path& url, const fs::path& home) {
    // Both paths take the same standardized form before the policies compare them as text.
    const std::string path = standardizedPath(url);
    const std::string homePath = standardizedPath(home);
    const bool worktree = AgentWorktreeScanPolicy::looksLikeAgentWorktreePath(path, homePath);
    // Tested before the plain worktree case, because a path can be both and must then satisfy both
    // policies.
    if (CursorAgentLeftoverScanPolicy::looksLikeCursorLeftoverPath(path, homePath)) {
        const bool whitelisted = CursorAgentLeftoverScanPolicy::isWhitelistedPath(path, homePath);
        // The boundary check runs only for a path already on the whitelist; a Cursor path off it
        // is refused either way.
        return worktree ? whitelisted && AgentWorktreeScanPolicy::passesImmediateTrashBoundary(path, homePath)
                        : whitelisted;
    }
    if (worktree) return AgentWorktreeScanPolicy::passesImmediateTrashBoundary(path, homePath);
    // A path of neither kind passes. This rule can only veto agent leftovers, so true here does
    // not mean that the path is fit for deletion.
    return true;
}

}  // namespace

CacheSafetyRules CacheSafetyRules::live() {
    CacheSafetyRules rules;
    rules.isOfferedForCleanup = [](const fs::path& url) { return DeletionSafetyPolicy::isOfferedForCleanup(url); };
    rules.evaluate = [](const fs::path& url) { return DeletionSafetyPolicy::evaluate(url); };
    rules.shouldDeleteContentsOnly = [](const fs::path& url) {
        return DeletionSafetyPolicy::shouldDeleteContentsOnly(url);
    };
    rules.isInstallLeftoverEntry = [](const std::string& path) {
        return MacOSInstallLeftovers::isEntryPath(path, MacOSInstallLeftovers::root());
    };
    rules.agentLeftoverMayProceed = mayAgentLeftoverProceed;
    return rules;
}

// Each feature's own rule decides whether a picked item of its kind may go.
UserSelectedEligibility UserSelectedEligibility::live() {
    UserSelectedEligibility rules;
    rules.largeFile = [](const fs::path& url, const fs::path& home) {
        // The home folder comes from the caller, but the volumes come from the current platform
        // roots at each call.
        return LargeFileScanPolicy::isEligibleForDeletion(url, home, PlatformRoots::current().volumes);
    };
    rules.aiModel = [](const fs::path& url, const fs::path& home) {
        // 100 × 1,048,576 bytes, that is 100 MiB.
        constexpr int64_t looseWeightSizeFloor = 104'857'600;
        return AIModelScanPolicy::isEligibleForDeletion(url, home, AIModelScanPolicy::processEnvironment(),
                                                        looseWeightSizeFloor);
    };
    rules.uninstall = [](const fs::path& url, const fs::path& home) {
        // The places are derived from the caller's home folder on every call, so the answer
        // follows the folder passed in.
        return AppUninstallScanPolicy::isEligibleForUninstallDeletion(url, AppFolders::Places::live(home),
                                                                      AppDotFolderCatalog::shared());
    };
    // Detected afresh: a tool's paths count only while they still are one.
    rules.commandLinePaths = [](const fs::path& home) {
        // Returns a whole set of paths rather than judging one, at the price of a full detection
        // per call, so ask once per removal and look each path up in the result.
        return CommandLineToolScanPolicy::eligiblePaths(home, CommandLineToolCatalog::shared(),
                                                        AppDotFolderCatalog::shared());
    };
    return rules;
}

// Application roots are handed around as strings: `applicationRoots` produces the list, and the
// two depth rules take a list of that type as an argument instead of working the roots out
// themselves.
AppLocationRules AppLocationRules::live() {
    AppLocationRules rules;
    rules.applicationRoots = [](const fs::path& home) {
        std::vector<std::string> roots;
        // Standardized so that the roots have one spelling, without "." or ".." or a trailing
        // slash, when compared as text.
        for (const auto& root : AppFolders::roots(AppFolders::Places::live(home)))
            roots.push_back(standardizedPath(root));
        return roots;
    };
    rules.folderDepth = [](const std::string& app, const std::vector<std::string>& roots, const fs::path& home) {
        return AppFolders::folderDepth(app, roots, home);
    };
    rules.bundleReachDepth = [](const std::string& app, const std::vector<std::string>& roots) {
        return AppBundleReach::folderDepth(app, roots);
    };
    rules.isOnHomeVolume = [](const std::string& path, const fs::path& home) {
        return AppFolders::isOnHomeVolume(path, home);
    };
    return rules;
}

}  // namespace vantorel
