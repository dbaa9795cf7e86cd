#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Models/GitWorktreeStatus.h"
#include "Models/ReinstallSafetyStatus.h"
#include "Models/SafetyInfo.h"
#include "Services/Deletion/Report/CleanFailureItem.h"

// The values the cleaning flows exchange with the store.
namespace vantorel {

// A simulator runtime as the exclusion list knows it.
struct SimulatorRuntimeHandle {
    std::string imageID;
    std::string build;

    bool operator==(const SimulatorRuntimeHandle&) const = default;
};

// One row offered for deletion; identified by the path text as stored.
struct DeletionCandidate {
    std::string title;
    std::filesystem::path path;
    int64_t sizeBytes = 0;  // 0 when unknown
    SafetyInfo safetyInfo;
    std::optional<std::string> reinstallCommand;
    std::optional<std::string> subtitle;
    ReinstallSafetyStatus reinstallSafety = ReinstallSafetyStatus::notApplicable;
    GitWorktreeStatus gitStatus = GitWorktreeStatus::unknown;
    std::optional<SimulatorRuntimeHandle> simulatorRuntime;

    std::string id() const { return path.string(); }
    bool operator==(const DeletionCandidate&) const = default;
};

// The bytes a safe cleanup would free now.
struct SafeCleanupSummary {
    int64_t appCacheBytes = 0;
    int64_t devToolBytes = 0;
    int64_t projectArtifactBytes = 0;

    int64_t totalBytes() const { return appCacheBytes + devToolBytes + projectArtifactBytes; }
    bool operator==(const SafeCleanupSummary&) const = default;
};

// How a safe or scheduled cleanup turned out.
struct ScheduledCleaningSummary {
    int deletedCount = 0;
    int64_t bytesMovedToTrash = 0;
    double elapsedSeconds = 0;
    int movedToTrashCount = 0;
    std::vector<CleanFailureItem> failedItems;
    bool skippedForAnotherClean = false;
    bool failed = false;
    // Said beside the result when some of the items were gone before the
    // move: they were neither moved nor counted.
    std::optional<std::string> alreadyGoneNote;

    bool operator==(const ScheduledCleaningSummary&) const = default;
};

}  // namespace vantorel
