#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/EverythingElse.h"
#include "Models/OverviewBreakdown.h"

namespace vantorel {

// One folder of the map with the bytes it adds once everything claimed
// before it is taken off.
struct EverythingElseFolder {
    std::string path;   // normal form; also the identity
    int64_t bytes = 0;  // after claims, at least 1
    int64_t measuredBytes = 0;
    EverythingElseGroup group = EverythingElseGroup::otherApps;

    const std::string& id() const { return path; }
    std::filesystem::path url() const { return path; }
    // The last component; a media library without its extension.
    std::string name() const;
    // A group container's "TEAMID1234.identifier" shown by its identifier.
    std::string displayName() const;

    // By bytes, largest first; equal sizes keep their order.
    static void sortLargestFirst(std::vector<EverythingElseFolder>& folders);

    bool operator==(const EverythingElseFolder&) const = default;
};

struct EverythingElseGroupBreakdown {
    EverythingElseGroup group = EverythingElseGroup::otherApps;
    int64_t bytes = 0;                          // possibly capped
    std::vector<EverythingElseFolder> folders;  // at or above the floor, largest first
    int smallerFolderCount = 0;
    std::vector<EverythingElseFolder> smallerFolders;  // the largest eight below the floor
    int64_t smallerBytes = 0;                          // below the floor plus loose files
    bool isLocked = false;
    bool isFinished = false;

    EverythingElseGroupBreakdown capped(int64_t limit) const;

    bool operator==(const EverythingElseGroupBreakdown&) const = default;
};

// The measured space per group, with no byte counted twice against the
// overview's own items, and what is left as System Data.
struct EverythingElseBreakdown {
    std::map<EverythingElseGroup, EverythingElseGroupBreakdown> groups;  // every measured group
    int64_t everythingElseBytes = 0;
    std::optional<int64_t> macOSBytes;
    std::optional<int64_t> trashBytes;
    bool isComplete = false;
    std::optional<Date> completedAt;
    bool isApproximate = false;

    static constexpr int64_t defaultFloorBytes = 1'000'000'000;

    EverythingElseBreakdown() = default;
    // Whether a measured root or folder is left out of the map.
    using Excludes = std::function<bool(const std::string& path)>;

    // `claimedFirst` are the overview's live items in claim order; folders
    // below `floorBytes` are rolled up per group. The roots and folders
    // `excludes` accepts are read as if never measured (a root keeps its
    // loose bytes), without copying the measurement.
    EverythingElseBreakdown(const EverythingElseMeasurement& measurement,
                            const std::vector<OverviewSizedItem>& claimedFirst, int64_t everythingElseBytes,
                            std::optional<int64_t> trashBytes, bool includesRecordedFigures,
                            int64_t floorBytes = defaultFloorBytes, const Excludes& excludes = {});

    const EverythingElseGroupBreakdown* operator[](EverythingElseGroup group) const;
    int64_t measuredBytes() const;
    int64_t systemDataBytes() const;
    int64_t bytes(EverythingElseGroup group) const;
    int64_t bytes(EverythingElseBucket bucket) const;

    bool operator==(const EverythingElseBreakdown&) const = default;
};

// What a cached breakdown was built from: any change builds it again.
struct EverythingElseBreakdownKey {
    int inputsRevision = 0;
    int measurementRevision = 0;
    int64_t everythingElseBytes = 0;
    std::optional<int64_t> trashBytes;
    std::set<std::string> excludedPaths;

    bool operator==(const EverythingElseBreakdownKey&) const = default;
};

}  // namespace vantorel
