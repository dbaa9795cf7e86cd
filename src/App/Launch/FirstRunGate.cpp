/*
 * Decides whether this is the first use of the application and records the answer in the defaults.
 * An earlier decision wins; without one, stored keys are searched first and support files after
 * them. The decision must come before other start-up code stores one of the prior-usage keys, or a
 * fresh install would pass for a returning user.
 */
#include "App/Launch/FirstRunGate.h"

#include <algorithm>
#include <system_error>

#include "Platform/UserDefaults.h"

namespace vantorel::FirstRunGate {

namespace {

bool holdsPriorUsageKey(const std::vector<std::string>& storedKeys) {
    return std::any_of(storedKeys.begin(), storedKeys.end(), [](const std::string& key) {
        return std::find(priorUsageKeys.begin(), priorUsageKeys.end(), key) != priorUsageKeys.end();
    });
}

}  // namespace

Decision resolve(UserDefaults& defaults, const std::optional<std::filesystem::path>& supportDirectory,
                 const std::string& appVersion, Date now) {
    const auto storedKeys = defaults.storedKeys();
    // The key's presence counts, not its value: a fresh install stores false, and the next launch
    // still finds the decision made.
    if (std::find(storedKeys.begin(), storedKeys.end(), hasCompletedOnboardingKey) != storedKeys.end())
        return {.isFreshInstall = false, .wasDecidedNow = false};

    const bool usedBefore = holdsPriorUsageKey(storedKeys) || hasSupportFiles(supportDirectory);
    defaults.set(std::string(hasCompletedOnboardingKey), usedBefore);
    defaults.set(std::string(firstSeenVersionKey), appVersion);
    defaults.setDate(std::string(firstSeenAtKey), now);
    return {.isFreshInstall = !usedBefore, .wasDecidedNow = true};
}

bool hasSupportFiles(const std::optional<std::filesystem::path>& folder) {
    if (!folder) return false;
    return std::any_of(supportFileNames.begin(), supportFileNames.end(), [&](std::string_view name) {
        // With an error code the lookup does not throw; a failed one counts as an absent file.
        std::error_code error;
        return std::filesystem::exists(*folder / name, error);
    });
}

std::string currentAppVersion() {
#ifdef VANTOREL_APP_VERSION
    std::string version = VANTOREL_APP_VERSION;
    return version.empty() ? "unknown" : version;
#else
    return "unknown";
#endif
}

bool hasCompletedOnboarding(const UserDefaults& defaults) {
    return defaults.boolean(std::string(hasCompletedOnboardingKey));
}

}  // namespace vantorel::FirstRunGate
