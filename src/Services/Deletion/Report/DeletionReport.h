#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Clock.h"
#include "Services/Deletion/Report/CleanFailureItem.h"
#include "Services/Deletion/Report/DeletionItems.h"
#include "Services/Deletion/Report/VolumeCapacity.h"

namespace vantorel {

// The account of one deleter run, made when it ends: each removal with its
// method, each failure with its reason, each item the safety rules kept,
// and the change in free space on the home's volume.
struct DeletionReport {
    std::string id;
    // Everything moved to the Trash: whole items, entries of contents-only
    // folders, items the privileged helper moved.
    std::int64_t bytesMovedToTrash = 0;
    // Items removed without the Trash (simulator devices and runtimes).
    std::int64_t bytesRemovedDirectly = 0;
    std::vector<DeletedItem> deletedItems;
    std::vector<FailedDeletionItem> failedItems;
    std::vector<SkippedDeletionItem> skippedItems;
    std::optional<VolumeCapacity> capacityBefore;
    std::optional<VolumeCapacity> capacityAfter;
    Date timestamp{};
    // Paths the privileged helper moved without handing them fully to the user.
    std::vector<std::string> ownershipWarningPaths;
    std::vector<KeptRuntimeDownload> keptRuntimeDownloads;
    // Items found gone, or holding nothing, when their turn came: nothing
    // of them moved and nothing is credited for them.
    std::vector<std::string> alreadyGonePaths;

    // Below this a change of free space is the volume's own noise.
    static constexpr std::int64_t reportableGainFloor = 67'108'864;

    int movedToTrashCount() const;
    // Available bytes after minus before; may be negative.
    std::optional<std::int64_t> bytesReclaimedOnVolume() const;
    // The reclaimed bytes when they reach the noise floor; what the history
    // and the ledger store.
    std::optional<std::int64_t> reportableBytesReclaimedOnVolume() const;
    // Says how many items were already gone, when any were.
    std::optional<std::string> alreadyGoneNote() const;
    // Nothing removed and something failed (a run that only skipped did not fail).
    bool movedNothingAndFailed() const;

    // The failures to show: every failed item, then every user-visible skip.
    std::vector<CleanFailureItem> userVisibleFailures() const;
    // A new report (new id) with these failures appended, each with a fresh id.
    DeletionReport addingFailures(const std::vector<CleanFailureItem>& items) const;

    bool operator==(const DeletionReport&) const = default;
};

}  // namespace vantorel
