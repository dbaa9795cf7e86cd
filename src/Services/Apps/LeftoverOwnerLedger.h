#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Clock.h"

namespace vantorel {

// Which folders each installed app was seen using, so that once the app is
// gone its leftovers can still be named after it. Folders are kept as
// home-relative texts ("~/Library/Application Support/Tool").
struct LeftoverOwnerLedger {
    struct Entry {
        std::string bundleID;  // as first recorded
        std::string displayName;
        std::vector<std::string> folders;
        Date lastSeen;

        bool operator==(const Entry&) const = default;
    };

    int version = 1;
    std::vector<Entry> entries;

    // "~" and the rest of a path strictly inside the home folder.
    static std::optional<std::string> relativePath(const std::filesystem::path& url, const std::filesystem::path& home);
    // The folder a "~/…" text names below the home folder.
    static std::optional<std::filesystem::path> url(const std::string& relativePath, const std::filesystem::path& home);

    // Adds the folders to the app's entry (identifiers compared without
    // regard to case), or a new entry; nothing without an identifier or
    // folders.
    void record(const std::string& bundleID, const std::string& displayName, std::vector<std::string> folders,
                Date seenAt);
    // The entries listing exactly this folder, the most recently seen first.
    std::vector<Entry> owners(const std::string& folder) const;
    // Keeps the folders the test holds for; entries left without any go.
    void prune(const std::function<bool(const std::string&)>& folderExists);

    std::string encoded() const;
    // Empty for anything but a whole version-1 ledger.
    static LeftoverOwnerLedger decoded(const std::string& bytes);

    bool operator==(const LeftoverOwnerLedger&) const = default;
};

// "leftover-owners.json" in the support folder. Every read, change and write
// of the file happens under one lock, so the orphan scan and the
// inventory's recordings never undo each other. Any thread.
class LeftoverOwnerLedgerStore {
public:
    explicit LeftoverOwnerLedgerStore(std::filesystem::path fileURL) : fileURL_(std::move(fileURL)) {}

    static LeftoverOwnerLedgerStore& shared();
    static std::filesystem::path defaultFileURL();
    const std::filesystem::path& fileURL() const { return fileURL_; }

    // The ledger without folders that are gone, written back when any went.
    LeftoverOwnerLedger current(const std::filesystem::path& home);
    // Folders outside the home folder are dropped; none left, the file is
    // not touched.
    void record(const std::string& bundleID, const std::string& displayName,
                const std::vector<std::filesystem::path>& folders, const std::filesystem::path& home, Date seenAt);

private:
    LeftoverOwnerLedger read() const;
    void write(const LeftoverOwnerLedger& ledger) const;
    static bool folderExists(const std::string& folder, const std::filesystem::path& home);

    std::filesystem::path fileURL_;
    std::mutex lock_;
};

}  // namespace vantorel
