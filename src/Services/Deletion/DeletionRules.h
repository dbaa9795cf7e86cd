#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Services/Safety/DeletionSafetyPolicy.h"

namespace vantorel {

// The rules the cache pass re-checks each item with, right before it acts.
// Live: the deletion safety policy and the rules it relies on.
struct CacheSafetyRules {
    std::function<bool(const std::filesystem::path&)> isOfferedForCleanup;
    std::function<DeletionSafetyPolicy::DeletionSafetyDecision(const std::filesystem::path&)> evaluate;
    // The folder is emptied and kept rather than removed.
    std::function<bool(const std::filesystem::path&)> shouldDeleteContentsOnly;
    // A direct entry of the system upgrade's staged install data.
    std::function<bool(const std::string& path)> isInstallLeftoverEntry;
    // Leftovers of coding agents (worktrees, project folders) may go only
    // when their own deletion-time rules allow it.
    std::function<bool(const std::filesystem::path& url, const std::filesystem::path& home)> agentLeftoverMayProceed;

    static CacheSafetyRules live();
};

// The eligibility rules of the features whose items the user picks; the
// user-selected pass re-checks each item with them instead of the safety
// policy. Each rule belongs to its feature, and the live set fills every
// one; an item its kind's rule does not vouch for is skipped for safety
// rather than removed unchecked.
struct UserSelectedEligibility {
    // A large file: it exists, is not excluded, lies under a walked root and
    // is not a virtual machine in use.
    std::function<bool(const std::filesystem::path& url, const std::filesystem::path& home)> largeFile;
    // A model file of a known AI model store, with no link on the way; loose
    // weights of at least 100 MiB (104,857,600 bytes).
    std::function<bool(const std::filesystem::path& url, const std::filesystem::path& home)> aiModel;
    // An app bundle under an application root or a leftover under a
    // leftover search root.
    std::function<bool(const std::filesystem::path& url, const std::filesystem::path& home)> uninstall;
    // The standardized paths a command-line tool removal may touch; read
    // once per run.
    std::function<std::set<std::string>(const std::filesystem::path& home)> commandLinePaths;

    static UserSelectedEligibility live();
};

// Where applications live, for the privileged fallback's bundle rules.
struct AppLocationRules {
    // The installed-application roots, standardized, in order.
    std::function<std::vector<std::string>(const std::filesystem::path& home)> applicationRoots;
    // Depth of an app below the first of `roots` that holds it; none when no
    // root holds it.
    std::function<std::optional<int>(const std::string& app, const std::vector<std::string>& roots,
                                     const std::filesystem::path& home)>
        folderDepth;
    // Depth of an app below one of `roots` as the bundle walk reaches it
    // (no hidden folder, link or package on the way); none when it would not.
    std::function<std::optional<int>(const std::string& app, const std::vector<std::string>& roots)> bundleReachDepth;
    // The path lies on the home folder's volume.
    std::function<bool(const std::string& path, const std::filesystem::path& home)> isOnHomeVolume;

    static AppLocationRules live();
};

}  // namespace vantorel
