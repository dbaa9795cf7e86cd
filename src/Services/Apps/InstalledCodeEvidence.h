#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Services/Apps/CodeSignature.h"

namespace vantorel {

// The identities of the code installed on this machine: the bundle
// identifiers, teams and app groups of every user app with all the code
// nested in it, of the system's apps, of the running apps and of the
// programs launch jobs start. A leftover whose identifier, team or group
// appears here still has an owner. Identifiers and groups are kept lower
// case, teams upper case.
//
// Gathering lists folders and reads many signatures, in parallel
// internally; it blocks the calling thread, so callers run it in the
// background.
struct InstalledCodeEvidence {
    std::set<std::string> bundleIDs;
    std::set<std::string> teamIDs;
    std::set<std::string> appGroups;
    int userAppSignaturesRead = 0;
    int userAppSignatureFailures = 0;

    // Group claims count only when some user app could be read and the
    // failures stay at 10 % or below: with fewer, a missing claim may just
    // be an app that could not be read.
    bool canJudgeAppGroups() const;
    void add(const CodeSignature& signature);

    struct RunningApp {
        std::optional<std::string> bundleID;
        std::optional<std::filesystem::path> bundleURL;
    };
    struct LaunchdJob {
        std::vector<std::string> bundleIDs;            // the label, then associated identifiers
        std::optional<std::filesystem::path> program;  // an existing absolute program
        bool operator==(const LaunchdJob&) const = default;
    };

    // Running apps none: the apps running now. Launch-job folders none:
    // `launchdJobRoots` of the current home; an empty list reads none.
    static InstalledCodeEvidence gather(
        const std::vector<std::filesystem::path>& userAppBundles,
        const std::vector<std::filesystem::path>& systemAppRoots,
        const std::optional<std::vector<RunningApp>>& runningApps = std::nullopt,
        const std::optional<std::vector<std::filesystem::path>>& launchdJobRoots = std::nullopt);

    // "/System/Applications".
    static std::vector<std::filesystem::path> systemAppRoots();
    // The home's launch agents, the machine's launch agents and daemons.
    static std::vector<std::filesystem::path> launchdJobRoots(const std::filesystem::path& home);
    static std::vector<LaunchdJob> launchdJobs(const std::vector<std::filesystem::path>& roots);
    static LaunchdJob launchdJob(const nlohmann::json& plist);
    // The outermost ".app", ".appex", ".xpc" or ".systemextension" on the
    // way to the URL (the URL itself included).
    static std::optional<std::filesystem::path> outermostCodeBundle(const std::filesystem::path& url);
    // The code bundles nested below each root, breadth first, at most
    // `budget` - 1 entries looked at per root; resources, headers, modules,
    // packages and links are never entered.
    static std::vector<std::vector<std::filesystem::path>> nestedCodeBundleURLs(
        const std::vector<std::filesystem::path>& roots, int budget = 20000);
    static std::vector<std::filesystem::path> nestedCodeBundleURLs(const std::filesystem::path& root);
    // "CFBundleIdentifier" of "Contents/Info.plist", else of "Info.plist".
    static std::optional<std::string> bundleIdentifier(const std::filesystem::path& bundle);
    static std::vector<RunningApp> currentRunningApps();
};

}  // namespace vantorel
