#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/LargeFile.h"
#include "Models/LargeFileRows.h"
#include "Platform/Clock.h"

// Sets of identical large files, the duplicate cleanup awaiting
// confirmation, and the removal of local copies of cloud files.
namespace vantorel {

// One set of rows with the same content, identified by `id`.
struct DuplicateGroup {
    std::string id;
    std::vector<std::string> fileIDs;
    int64_t sizeBytes = 0;  // of one copy

    int copyCount() const { return static_cast<int>(fileIDs.size()); }
    // What deleting every copy but one frees.
    int64_t reclaimableBytes() const { return sizeBytes * (copyCount() - 1); }
    bool operator==(const DuplicateGroup&) const = default;
};

// The duplicate sets in display order, with look-ups by row id. Every index
// is built by the one constructor, so order and tables follow one rule.
class DuplicateIndex {
public:
    DuplicateIndex() = default;
    // Larger reclaimable bytes first, then ids ascending; stable. A row in
    // more than one set maps to the later set.
    explicit DuplicateIndex(std::vector<DuplicateGroup> groups);

    static DuplicateIndex empty() { return {}; }

    const std::vector<DuplicateGroup>& groups() const { return groups_; }
    const std::map<std::string, std::string>& groupIDByFileID() const { return groupIDByFileID_; }
    const std::map<std::string, int>& copyCountByFileID() const { return copyCountByFileID_; }
    const std::map<std::string, int>& rankByFileID() const { return rankByFileID_; }

    bool isEmpty() const { return groups_.empty(); }
    std::optional<int> copyCount(const std::string& fileID) const;
    // Each set's size becomes the smallest current size of its rows.
    DuplicateIndex withDisplaySizes(const LargeFileRows& files) const;
    // The sets left once these rows are gone; a set needs two rows.
    DuplicateIndex removing(const std::set<std::string>& fileIDs) const;

    bool operator==(const DuplicateIndex&) const = default;

private:
    std::vector<DuplicateGroup> groups_;
    std::map<std::string, std::string> groupIDByFileID_;
    std::map<std::string, int> copyCountByFileID_;
    std::map<std::string, int> rankByFileID_;
};

// One duplicate set as the cleanup sheet shows it.
struct DuplicateCopySet {
    std::string id;
    std::vector<LargeFile> copies;
    std::string suggestedKeeperID;

    bool operator==(const DuplicateCopySet&) const = default;
};

// A duplicate cleanup awaiting confirmation. Its id is the ids of its sets
// joined in order with "|", so the same sets in another order are another
// request.
struct DuplicateCleanupRequest {
    std::vector<DuplicateCopySet> sets;

    std::string id() const;
    bool operator==(const DuplicateCleanupRequest&) const = default;
};

// Removal of the local copies of cloud files, awaiting confirmation.
struct RemoveDownloadRequest {
    std::string id;  // a new UUID for every request
    std::vector<LargeFile> files;
    int localOnlyCount = 0;
    int notReadyCount = 0;
    bool fromSelection = false;

    bool operator==(const RemoveDownloadRequest&) const = default;
};

struct ICloudDownloadRemoval {
    std::string path;  // standardized
    int64_t bytesFreed = 0;
    bool operator==(const ICloudDownloadRemoval&) const = default;
};

struct ICloudDownloadSkip {
    std::string path;       // standardized
    std::string reasonKey;  // the English sentence, also its localisation key
    bool operator==(const ICloudDownloadSkip&) const = default;
};

// What one removal of local copies did; identified by `id`.
struct ICloudDownloadReport {
    std::string id;
    Date date{};
    std::vector<ICloudDownloadRemoval> removed;
    std::vector<ICloudDownloadSkip> skipped;

    // The sum over `removed`, 0 for none.
    int64_t bytesFreed() const;
    bool operator==(const ICloudDownloadReport&) const = default;
};

// The result sheet of that removal; identified by its report's id.
struct RemoveDownloadResult {
    ICloudDownloadReport report;
    int stillSelectedCount = 0;

    const std::string& id() const { return report.id; }
    bool operator==(const RemoveDownloadResult&) const = default;
};

}  // namespace vantorel
