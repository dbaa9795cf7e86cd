/*
 * Keeps the cleanup history in memory and mirrors it to its file. The constructor loads the
 * archive; after that both append methods build an entry and hand it to insert, which changes the
 * archive, tells listeners and then persists. A file that could not be read sets a flag that makes
 * persist move it aside first.
 */
#include "Services/History/State/CleanupHistoryStore.h"

#include <QCoreApplication>

#include "Platform/AtomicFile.h"
#include "Platform/Log.h"
#include "Utilities/Uuid.h"

namespace vantorel {

CleanupHistoryStore::CleanupHistoryStore(std::filesystem::path file, QObject* parent)
    : QObject(parent), file_(std::move(file)) {
    auto loaded = CleanupHistory::load(file_);
    archive_ = std::move(loaded.file);
    keepAsideBeforeWriting_ = loaded.unreadable;
}

CleanupHistoryStore& CleanupHistoryStore::shared() {
    // The application object becomes the parent, so it must exist before the first call or the
    // store gets none.
    static auto* store = new CleanupHistoryStore(CleanupHistory::fileURL(), QCoreApplication::instance());
    return *store;
}

void CleanupHistoryStore::append(const std::string& id, CleanupTrigger trigger, const DeletionReport& report) {
    insert(CleanupHistory::entry(id, trigger, report));
}

void CleanupHistoryStore::appendAppleIntelligenceRemoval(const std::vector<AppleIntelligenceModelSet>& sets,
                                                         const AppleIntelligenceReading& bytesBefore,
                                                         std::optional<std::int64_t> freedShownBytes) {
    insert(CleanupHistory::modelRemovalEntry(makeUuidString(), Clock::shared()->now(), sets, bytesBefore,
                                             freedShownBytes));
}

std::string CleanupHistoryStore::freshIdentifier() {
    return makeUuidString();
}

void CleanupHistoryStore::insert(CleanupHistoryEntry entry) {
    archive_.append(std::move(entry), CleanupHistory::maxEntries);
    // Listeners already see the new entry here, before its write has been asked for, so the signal
    // says nothing about the disk.
    emit archiveChanged();
    persist();
}

void CleanupHistoryStore::persist() {
    // The flag falls only once the old file is out of the way or gone; after a failed move the
    // next change tries again.
    if (keepAsideBeforeWriting_) {
        std::error_code error;
        // The status of the link itself is read, so a symbolic link with a missing target still
        // counts as a file to keep aside.
        if (std::filesystem::exists(std::filesystem::symlink_status(file_, error))) {
            const auto aside = AtomicFile::keepAside(file_);
            // Rather keep the change in memory only than write over records
            // that could not be moved out of the way.
            if (!aside) return;
            logf("history", "kept an unreadable history aside at {}", aside->string());
        }
        keepAsideBeforeWriting_ = false;
    }
    // The text is encoded here, before the hand-over, so later changes to the archive cannot reach
    // into a write under way.
    AtomicFile::writeInBackground(file_, CleanupHistory::encode(archive_));
}

}  // namespace vantorel
