#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantorel {

// What the cloud-storage provider says about one file: whether it is an
// iCloud item, uploaded, in conflict, how far it is downloaded, and whether
// the system may drop its local copy by itself. This machine has no iCloud,
// so the values live in extended attributes of our own ("user.vantorel.
// cloud.ubiquitous", ".uploaded", ".conflict" and ".systemRemovable" hold
// "1" for true; ".status" holds "current", "downloaded" or "notDownloaded")
// that only test fixtures and the demo home write. An item without them is
// an ordinary local file.
struct CloudItemState {
    bool isUbiquitous = false;
    bool isUploaded = false;
    bool hasConflicts = false;
    std::optional<std::string> downloadingStatus;
    bool isSystemRemovable = false;

    // The attribute names, for the fixtures that write them.
    static constexpr const char* ubiquitousAttribute = "user.vantorel.cloud.ubiquitous";
    static constexpr const char* uploadedAttribute = "user.vantorel.cloud.uploaded";
    static constexpr const char* conflictAttribute = "user.vantorel.cloud.conflict";
    static constexpr const char* statusAttribute = "user.vantorel.cloud.status";
    static constexpr const char* systemRemovableAttribute = "user.vantorel.cloud.systemRemovable";

    // The values of the item itself (a final link not followed); none when
    // the item cannot be examined.
    static std::optional<CloudItemState> read(const std::filesystem::path& item);
    // Only whether it is an iCloud item; none when that cannot be read.
    static std::optional<bool> isUbiquitousItem(const std::filesystem::path& item);
    // Only the flag that lets the system drop the local copy by itself.
    static bool hasSystemRemovableFlag(const std::filesystem::path& item);

    // Drops the local copy of an iCloud item while it stays in place: its
    // blocks are freed and its length and dates kept (a hole punched over the
    // whole file), and its status becomes "notDownloaded". Refuses anything
    // but a regular file that carries the iCloud mark, read just before, so
    // an ordinary file of the user's is never emptied. False, with nothing
    // changed, when it refuses or the file system cannot free the blocks.
    static bool evict(const std::filesystem::path& item);
};

}  // namespace vantorel
