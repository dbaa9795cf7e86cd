/*
 * Orders duplicate sets, builds the look-ups by row id and derives new indexes from existing ones.
 * withDisplaySizes and removing edit copies of the sets and pass them through the constructor
 * again, because a changed size or copy count can change the reclaimable bytes, and with them
 * order and ranks.
 */
#include "Models/LargeFileDuplicates.h"

#include <algorithm>

#include "Utilities/ByteCount.h"

namespace vantorel {

DuplicateIndex::DuplicateIndex(std::vector<DuplicateGroup> groups) : groups_(std::move(groups)) {
    // Must come before the tables are filled, since a rank is a position in the sorted list. Three
    // copies of 300 bytes reclaim 600 and go ahead of two copies of 500, which reclaim 500.
    std::stable_sort(groups_.begin(), groups_.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        if (a.reclaimableBytes() != b.reclaimableBytes()) return a.reclaimableBytes() > b.reclaimableBytes();
        return a.id < b.id;
    });
    for (int rank = 0; rank < static_cast<int>(groups_.size()); ++rank) {
        const auto& group = groups_[rank];
        for (const auto& fileID : group.fileIDs) {
            groupIDByFileID_[fileID] = group.id;
            copyCountByFileID_[fileID] = group.copyCount();
            rankByFileID_[fileID] = rank;
        }
    }
}

std::optional<int> DuplicateIndex::copyCount(const std::string& fileID) const {
    auto found = copyCountByFileID_.find(fileID);
    if (found == copyCountByFileID_.end()) return std::nullopt;
    return found->second;
}

DuplicateIndex DuplicateIndex::withDisplaySizes(const LargeFileRows& files) const {
    if (groups_.empty()) return *this;
    std::map<std::string, int64_t> sizeByID;
    for (const auto& file : files)
        if (groupIDByFileID_.contains(file.id)) sizeByID[file.id] = file.sizeBytes;
    auto groups = groups_;
    for (auto& group : groups) {
        // Stays empty when none of the set's rows is listed, and the set then keeps its former
        // size. Listed copies of 700 and 650 bytes give 650.
        std::optional<int64_t> smallest;
        for (const auto& fileID : group.fileIDs)
            if (auto found = sizeByID.find(fileID); found != sizeByID.end())
                smallest = smallest ? std::min(*smallest, found->second) : found->second;
        if (smallest) group.sizeBytes = *smallest;
    }
    return DuplicateIndex(std::move(groups));
}

DuplicateIndex DuplicateIndex::removing(const std::set<std::string>& fileIDs) const {
    if (fileIDs.empty()) return *this;
    std::vector<DuplicateGroup> kept;
    for (const auto& group : groups_) {
        DuplicateGroup remaining{group.id, {}, group.sizeBytes};
        for (const auto& fileID : group.fileIDs)
            if (!fileIDs.contains(fileID)) remaining.fileIDs.push_back(fileID);
        // Taking one row from a set of three keeps it with two; taking two drops the set, so its
        // last row is no longer in the look-ups.
        if (remaining.fileIDs.size() >= 2) kept.push_back(std::move(remaining));
    }
    return DuplicateIndex(std::move(kept));
}

std::string DuplicateCleanupRequest::id() const {
    std::string joined;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // The separator goes only between ids: sets "a" and "b" give "a|b", and no sets give an
        // empty string.
        if (i > 0) joined += "|";
        joined += sets[i].id;
    }
    return joined;
}

int64_t ICloudDownloadReport::bytesFreed() const {
    int64_t total = 0;
    for (const auto& entry : removed) total = ByteCount::sum(total, entry.bytesFreed);
    return total;
}

}  // namespace vantorel
