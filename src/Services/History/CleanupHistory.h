#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/AppleIntelligence.h"
#include "Platform/Clock.h"
#include "Services/Deletion/Report/CleanOutcome.h"
#include "Services/Deletion/Report/DeletionReport.h"

namespace vantorel {

// The records of the short cleanup history: one entry per cleanup, newest
// first, kept in "cleanup_history.json" in the support folder.

// What kind of removal an entry records; an ordinary cleanup has none.
enum class CleanupHistoryKind { appleIntelligenceModels, iCloudDownloadsRemoved };

std::string_view rawValue(CleanupHistoryKind kind);
std::optional<CleanupHistoryKind> cleanupHistoryKindFromRawValue(std::string_view raw);

struct CleanupHistoryDeletedItem {
    std::string path;  // or the title of a model set
    std::int64_t sizeBytes = 0;
    std::optional<bool> movedToTrash;  // absent when not recorded

    bool operator==(const CleanupHistoryDeletedItem&) const = default;
};

struct CleanupHistorySkippedItem {
    std::string path;
    std::string reason;
    bool isUserVisible = true;

    bool operator==(const CleanupHistorySkippedItem&) const = default;
};

struct CleanupHistoryFailedItem {
    std::string path;
    std::int64_t sizeBytes = 0;
    std::string reason;  // the failure reason's case name ("inUse")

    static CleanupHistoryFailedItem make(std::string path, std::int64_t sizeBytes, CleanFailureReason reason);
    bool operator==(const CleanupHistoryFailedItem&) const = default;
};

struct CleanupHistoryEntry {
    std::string id;  // the cleanup's UUID, shared with its ledger line
    Date date{};
    CleanupTrigger trigger = CleanupTrigger::manual;
    std::optional<CleanupHistoryKind> kind;
    std::int64_t bytesMovedToTrash = 0;
    // Growth of the volume's free space, only when large enough to report.
    std::optional<std::int64_t> bytesReclaimedOnVolume;
    std::vector<CleanupHistoryDeletedItem> deletedItems;
    std::vector<CleanupHistorySkippedItem> skippedItems;
    std::vector<CleanupHistoryFailedItem> failedItems;

    bool operator==(const CleanupHistoryEntry&) const = default;
};

struct CleanupHistoryFile {
    std::vector<CleanupHistoryEntry> entries;  // newest first

    // Puts the entry first and lets the oldest fall off beyond `maxEntries`.
    void append(CleanupHistoryEntry entry, std::size_t maxEntries);

    bool operator==(const CleanupHistoryFile&) const = default;
};

namespace CleanupHistory {

inline constexpr std::size_t maxEntries = 100;

// The entry of an ordinary cleanup, from the deleter's report.
CleanupHistoryEntry entry(std::string id, CleanupTrigger trigger, const DeletionReport& report);
// A removal of on-device model sets, each recorded under its title: its size
// is that of the first set reading of the same name taken before the
// removal, 0 when unknown.
CleanupHistoryEntry modelRemovalEntry(std::string id, Date date, const std::vector<AppleIntelligenceModelSet>& sets,
                                      const AppleIntelligenceReading& bytesBefore,
                                      std::optional<std::int64_t> freedShownBytes);
// A removal of the local copies of cloud files: what the download remover
// removed (path, bytes freed) and skipped (path, reason key).
struct CloudRemovedFile {
    std::string path;
    std::int64_t bytesFreed = 0;
};
struct CloudSkippedFile {
    std::string path;
    std::string reasonKey;
};
CleanupHistoryEntry iCloudRemovalEntry(std::string id, Date date, const std::vector<CloudRemovedFile>& removed,
                                       const std::vector<CloudSkippedFile>& skipped);

// "cleanup_history.json" in the support folder, which is created first.
std::filesystem::path fileURL();

// The file as pretty-printed JSON with sorted keys.
std::string encode(const CleanupHistoryFile& file);
// Lenient reading: an entry that cannot be read is skipped and the others
// kept. None when the top level is not an object with an "entries" array.
std::optional<CleanupHistoryFile> decode(std::string_view text);

struct Loaded {
    CleanupHistoryFile file;
    // The file exists but could not be read or decoded, or holds what this
    // version would not write back (entries it skipped, fields it does not
    // know); it must be kept aside before anything is written over it.
    bool unreadable = false;
};
Loaded load(const std::filesystem::path& file);

}  // namespace CleanupHistory
}  // namespace vantorel
