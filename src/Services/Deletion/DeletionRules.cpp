#include "Services/Deletion/DeletionRules.h"

#include <sys/stat.h>

#include "Platform/PlatformRoots.h"
#include "Services/DevPolicies/AgentWorktreeScanPolicy.h"
#include "Services/DevPolicies/CursorAgentLeftoverScanPolicy.h"
#include "Services/LargeFiles/AIModelScanPolicy.h"
#include "Services/LargeFiles/LargeFileScanPolicy.h"
#include "Services/PrivilegedHelper/MacOSInstallLeftovers.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {

// Leftovers of coding agents: a Cursor project folder must be one of its
// temporary leftovers (and, when it is also a worktree, one git lets go);
// any other worktree must pass its deletion-time boundary.
bool mayAgentLeftoverProceed(const fs::path& url, const fs::path& home) {
    const std::string path = standardizedPath(url);
    const std::string homePath = standardizedPath(home);
    const bool worktree = AgentWorktreeScanPolicy::looksLikeAgentWorktreePath(path, homePath);
    if (CursorAgentLeftoverScanPolicy::looksLikeCursorLeftoverPath(path, homePath)) {
        const bool whitelisted = CursorAgentLeftoverScanPolicy::isWhitelistedPath(path, homePath);
        return worktree ? whitelisted && AgentWorktreeScanPolicy::passesImmediateTrashBoundary(path, homePath)
                        : whitelisted;
    }
    if (worktree) return AgentWorktreeScanPolicy::passesImmediateTrashBoundary(path, homePath);
    return true;
}

// The components of `app` below `root` ("" when it is not below it).
std::vector<std::string> componentsBelow(const std::string& app, const std::string& root) {
    std::vector<std::string> parts;
    if (!PathContainment::isInside(app, root)) return parts;
    for (const auto& part : fs::path(app).lexically_relative(root)) parts.push_back(part.string());
    return parts;
}

bool isPackageName(const std::string& name) {
    static const char* const extensions[] = {".app", ".bundle", ".framework", ".plugin", ".kext", ".appex", ".xpc"};
    const std::string extension = fs::path(name).extension().string();
    for (const char* candidate : extensions)
        if (extension == candidate) return true;
    return false;
}

bool isLink(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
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

// The features that own the remaining rules are not built yet; until they
// are, a picked item of theirs is skipped for safety rather than removed
// unchecked.
UserSelectedEligibility UserSelectedEligibility::live() {
    UserSelectedEligibility rules;
    const auto refuse = [](const fs::path&, const fs::path&) { return false; };
    rules.largeFile = [](const fs::path& url, const fs::path& home) {
        return LargeFileScanPolicy::isEligibleForDeletion(url, home, PlatformRoots::current().volumes);
    };
    rules.aiModel = [](const fs::path& url, const fs::path& home) {
        constexpr int64_t looseWeightSizeFloor = 104'857'600;
        return AIModelScanPolicy::isEligibleForDeletion(url, home, AIModelScanPolicy::processEnvironment(),
                                                        looseWeightSizeFloor);
    };
    rules.uninstall = refuse;
    rules.commandLinePaths = [](const fs::path&) { return std::set<std::string>{}; };
    return rules;
}

// The two application folders every machine has; drives' and user-added
// application folders join when installed-app discovery exists.
AppLocationRules AppLocationRules::live() {
    AppLocationRules rules;
    rules.applicationRoots = [](const fs::path& home) {
        return std::vector<std::string>{standardizedPath(PlatformRoots::current().applications),
                                        standardizedPath(home / "Applications")};
    };
    rules.folderDepth = [](const std::string& app, const std::vector<std::string>& roots,
                           const fs::path&) -> std::optional<int> {
        for (const auto& root : roots) {
            const auto parts = componentsBelow(app, root);
            if (!parts.empty()) return static_cast<int>(parts.size()) - 1;
        }
        return std::nullopt;
    };
    // The bundle walk: at most 32 levels, never into hidden folders, links
    // or packages on the way to the app.
    rules.bundleReachDepth = [](const std::string& app, const std::vector<std::string>& roots) -> std::optional<int> {
        for (const auto& root : roots) {
            const auto parts = componentsBelow(app, root);
            if (parts.empty() || parts.size() > 32) continue;
            fs::path walked(root);
            bool reachable = true;
            for (size_t i = 0; i + 1 < parts.size() && reachable; ++i) {
                walked /= parts[i];
                reachable = parts[i].front() != '.' && !isPackageName(parts[i]) && !isLink(walked);
            }
            if (reachable && !isLink(app)) return static_cast<int>(parts.size()) - 1;
        }
        return std::nullopt;
    };
    rules.isOnHomeVolume = [](const std::string& path, const fs::path& home) {
        struct stat item {
        }, homeInfo{};
        return ::stat(path.c_str(), &item) == 0 && ::stat(home.c_str(), &homeInfo) == 0 &&
               item.st_dev == homeInfo.st_dev;
    };
    return rules;
}

}  // namespace vantorel
