#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Services/Deletion/Report/CleanFailureReason.h"
#include "Services/Deletion/Report/DeletionRoute.h"
#include "Services/Deletion/Report/VolumeCapacity.h"

namespace vantorel {

// The name shown for a path when the caller gave none: its last component.
std::string fallbackDisplayName(const std::string& path);

// One removed item.
struct DeletedItem {
    std::string id;  // fresh for every item
    // The path as it was handed to the deleter; for an item the privileged
    // helper moved, the path of the failure it replaces.
    std::string path;
    std::int64_t sizeBytes = 0;
    std::optional<std::string> displayName;
    bool movedToTrash = true;

    static DeletedItem make(std::string path, std::int64_t sizeBytes, std::optional<std::string> displayName,
                            bool movedToTrash);

    bool operator==(const DeletedItem&) const = default;
};

// One item, or one entry of a contents-only folder, that could not be removed.
struct FailedDeletionItem {
    std::string id;
    std::string path;
    std::string displayName;
    CleanFailureReason reason = CleanFailureReason::unknown;
    std::int64_t sizeBytes = 0;
    DeletionRoute route;
    // For a refused permission, the folder that refused it when it is not
    // the item's parent; empty otherwise.
    std::string refusedBy;

    // A fresh id; the display name falls back to the path's last component.
    static FailedDeletionItem make(std::string path, const std::optional<std::string>& displayName,
                                   CleanFailureReason reason, std::int64_t sizeBytes, DeletionRoute route,
                                   std::string refusedBy = {});
    // The same failure with another reason and a fresh id.
    FailedDeletionItem replacingReason(CleanFailureReason newReason) const;

    bool operator==(const FailedDeletionItem&) const = default;
};

// One item the deleter refused to touch.
struct SkippedDeletionItem {
    // The sentences shown for a skip.
    static constexpr const char* skippedForSafety = "This file was skipped for safety";
    static constexpr const char* protectedLocation = "Protected location \u2014 not eligible for deletion.";
    // Left in place because the user excluded it; not a failure to show.
    static constexpr const char* excludedByUser = "Excluded from scans \u2014 left in place.";

    std::string id;
    std::string path;
    std::string displayName;
    std::string reason;
    // Reported to the user as a `safetySkipped` failure.
    bool isUserVisible = true;
    DeletionRoute route;

    static SkippedDeletionItem make(std::string path, const std::optional<std::string>& displayName, std::string reason,
                                    bool isUserVisible, DeletionRoute route);

    bool operator==(const SkippedDeletionItem&) const = default;
};

// A simulator runtime download that macOS kept after its runtime went.
struct KeptRuntimeDownload {
    std::string displayName;
    std::optional<std::int64_t> bytes;

    // "macOS kept the <name> download (<size>), so that space is still in use."
    std::string note() const;

    bool operator==(const KeptRuntimeDownload&) const = default;
};

// Whether macOS kept a runtime's downloaded image after the runtime went.
struct RuntimeDownloadAfterRemoval {
    enum class Kind { kept, notKept, unknown };

    Kind kind = Kind::unknown;
    std::optional<std::int64_t> bytes;  // for `kept`, when it could be measured

    static RuntimeDownloadAfterRemoval kept(std::optional<std::int64_t> bytes) { return {Kind::kept, bytes}; }
    static RuntimeDownloadAfterRemoval notKept() { return {Kind::notKept, std::nullopt}; }
    static RuntimeDownloadAfterRemoval unknown() { return {Kind::unknown, std::nullopt}; }

    bool operator==(const RuntimeDownloadAfterRemoval&) const = default;
};

// The answer of the simulator runtime remover.
struct SimulatorRuntimeRemoval {
    enum class Kind { removed, refused, failed };

    Kind kind = Kind::failed;
    // For `removed`: the settled gain of free space, the download's fate and
    // whether the runtime's kind does not begin with "Patchable".
    VolumeCapacityReader::SettledGain freed;
    RuntimeDownloadAfterRemoval download;
    bool isLegacyImage = false;
    // For `refused` and `failed`: why.
    std::string text;

    static SimulatorRuntimeRemoval removed(VolumeCapacityReader::SettledGain freed,
                                           RuntimeDownloadAfterRemoval download, bool isLegacyImage) {
        return {Kind::removed, freed, download, isLegacyImage, {}};
    }
    static SimulatorRuntimeRemoval refused(std::string text) { return {Kind::refused, {}, {}, false, std::move(text)}; }
    static SimulatorRuntimeRemoval failed(std::string text) { return {Kind::failed, {}, {}, false, std::move(text)}; }

    bool operator==(const SimulatorRuntimeRemoval&) const = default;
};

// The answer of the simulator device remover.
struct SimulatorDeviceRemoval {
    enum class Kind { removed, failed };

    Kind kind = Kind::failed;
    CleanFailureReason reason = CleanFailureReason::unknown;  // for `failed`
    std::string detail;                                       // for `failed`: the tool's detail, for the log

    static SimulatorDeviceRemoval removed() { return {Kind::removed, CleanFailureReason::unknown, {}}; }
    static SimulatorDeviceRemoval failed(CleanFailureReason reason, std::string detail) {
        return {Kind::failed, reason, std::move(detail)};
    }

    bool operator==(const SimulatorDeviceRemoval&) const = default;
};

}  // namespace vantorel
