#pragma once

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Services/History/CleanupHistory.h"

namespace vantorel {

// The short history of the most recent cleanups, newest first, at most 100,
// kept in "cleanup_history.json". Reads the file once when created and
// rewrites it whole after every change; the history in memory stays
// authoritative when a write fails. Main thread only.
class CleanupHistoryStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int entryCount READ entryCount NOTIFY archiveChanged)

public:
    explicit CleanupHistoryStore(std::filesystem::path file, QObject* parent = nullptr);

    // The store of the support folder's history, created on first use.
    static CleanupHistoryStore& shared();

    const CleanupHistoryFile& archive() const { return archive_; }
    int entryCount() const { return static_cast<int>(archive_.entries.size()); }

    // Records an ordinary cleanup under the identifier its ledger line shares.
    void append(const std::string& id, CleanupTrigger trigger, const DeletionReport& report);
    void appendAppleIntelligenceRemoval(const std::vector<AppleIntelligenceModelSet>& sets,
                                        const AppleIntelligenceReading& bytesBefore,
                                        std::optional<std::int64_t> freedShownBytes);
    // Records a removal of the local copies of cloud files from the download
    // remover's report (its date and its removed and skipped files), under a
    // fresh identifier.
    template <typename DownloadReport>
    void appendICloudDownloadRemoval(const DownloadReport& report) {
        std::vector<CleanupHistory::CloudRemovedFile> removed;
        for (const auto& file : report.removed) removed.push_back({file.path, file.bytesFreed});
        std::vector<CleanupHistory::CloudSkippedFile> skipped;
        for (const auto& file : report.skipped) skipped.push_back({file.path, file.reasonKey});
        insert(CleanupHistory::iCloudRemovalEntry(freshIdentifier(), report.date, removed, skipped));
    }

signals:
    // Emitted on every change of the archive.
    void archiveChanged();

private:
    static std::string freshIdentifier();
    void insert(CleanupHistoryEntry entry);
    void persist();

    std::filesystem::path file_;
    CleanupHistoryFile archive_;
    // The file on disk could not be read: it is moved aside before the first
    // write, so the records it holds are never written over.
    bool keepAsideBeforeWriting_ = false;
};

}  // namespace vantorel
