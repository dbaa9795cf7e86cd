#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Clock.h"

namespace vantorel {

class UserDefaults;

// Tells, once per installation, whether this is the first use of the
// application: onboarding is needed only when nothing shows earlier use.
namespace FirstRunGate {

inline constexpr std::string_view hasCompletedOnboardingKey = "hasCompletedOnboarding";
inline constexpr std::string_view firstSeenVersionKey = "install.firstSeenVersion";
inline constexpr std::string_view firstSeenAtKey = "install.firstSeenAt";

// Stored keys that only an earlier use of the application writes.
inline constexpr std::array<std::string_view, 23> priorUsageKeys{
    "totalRecoveredBytes",
    "lastScanCompletedAt",
    "lastScanSafeRecoverableBytes",
    "appearance.mode",
    "developerMode.enabled",
    "devTools.stalenessThreshold",
    "scheduledClean.enabled",
    "scheduledClean.enabledAt",
    "scheduledClean.frequency",
    "ScheduledCleaningRegistrar.lastOutcome",
    "ScheduledCleaningRegistrar.lastGraceSweep",
    "ScheduledCleaningRegistrar.lastFailedAttempt",
    "cleanCompletion.lastShownTimeQuip",
    "largeFiles.minSizeMB",
    "filter.appCaches",
    "filter.devTools",
    "filter.largeFiles",
    "filter.largeFiles.size",
    "filter.largeFiles.lastUsed",
    "sort.appCaches",
    "sort.devTools",
    "sort.largeFiles",
    "onboarding.pendingCelebration",
};

// Files of the support folder that only an earlier use leaves, in the
// order they are looked for.
inline constexpr std::array<std::string_view, 4> supportFileNames{"cleanup_history.json", "user_overrides.json",
                                                                  "excluded_paths.json", "ai_cache.json"};

struct Decision {
    bool isFreshInstall = false;
    // False when an earlier launch had already decided: nothing was written.
    bool wasDecidedNow = false;
};

// Decides from the keys the application stored itself (launch arguments and
// registered defaults do not count) and, failing those, the support files.
// The first decision writes "hasCompletedOnboarding" (true for a returning
// user) and the first-seen version and time; later launches write nothing.
Decision resolve(UserDefaults& defaults, const std::optional<std::filesystem::path>& supportDirectory,
                 const std::string& appVersion, Date now);

// Whether the folder holds one of the support files; an unreadable or
// missing folder holds none.
bool hasSupportFiles(const std::optional<std::filesystem::path>& folder);

// The version of this build, "unknown" when the build names none.
std::string currentAppVersion();

bool hasCompletedOnboarding(const UserDefaults& defaults);

}  // namespace FirstRunGate
}  // namespace vantorel
