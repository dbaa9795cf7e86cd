#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Clock.h"
#include "Services/Deletion/Report/CleanOutcome.h"
#include "Services/Deletion/Report/DeletionReport.h"
#include "Services/History/CleanupHistory.h"
#include "Services/History/CleanupLedgerLabel.h"

namespace vantorel {

// The permanent record of everything the application removed: a folder
// "ledger" in the support folder with one JSON Lines file per calendar year
// ("2026.jsonl"), to which one line is appended per cleanup and which is
// never rewritten, and a baseline written once when the ledger began.

// Which feature cleaned.
enum class CleanupSource { clean, largeFiles, leftovers, uninstall, retry, commandLineTools };
inline constexpr CleanupSource allCleanupSources[] = {CleanupSource::clean,     CleanupSource::largeFiles,
                                                      CleanupSource::leftovers, CleanupSource::uninstall,
                                                      CleanupSource::retry,     CleanupSource::commandLineTools};
std::string_view rawValue(CleanupSource source);
std::optional<CleanupSource> cleanupSourceFromRawValue(std::string_view raw);

struct CleanupLedgerItem {
    std::string path;  // "~/..." inside the home folder, absolute elsewhere
    std::int64_t bytes = 0;
    std::string label;  // the owner's name
    bool movedToTrash = true;

    bool operator==(const CleanupLedgerItem&) const = default;
};

// One cleanup: one line of a year file.
struct CleanupLedgerSession {
    std::string id;  // the cleanup's UUID, equal to its history entry's
    Date date{};
    CleanupTrigger trigger = CleanupTrigger::manual;
    CleanupSource source = CleanupSource::clean;
    std::int64_t bytesMovedToTrash = 0;
    std::int64_t bytesRemovedDirectly = 0;
    std::optional<std::int64_t> bytesReclaimedOnVolume;
    int skippedForSafetyCount = 0;
    int failedCount = 0;
    bool importedFromHistory = false;
    std::vector<CleanupLedgerItem> items;

    bool operator==(const CleanupLedgerSession&) const = default;
};

// What was known when the ledger began.
struct CleanupLedgerBaseline {
    Date capturedAt{};
    std::string appVersion;
    std::int64_t lifetimeMovedBytes = 0;
    int historyEntryCount = 0;
    std::int64_t historyMovedBytes = 0;
    std::optional<Date> historyOldestDate;
    std::optional<Date> firstSeenAt;
    std::optional<std::string> firstSeenVersion;

    bool operator==(const CleanupLedgerBaseline&) const = default;
};

// The input of a reconciliation at start-up.
struct CleanupLedgerLegacyRecord {
    std::vector<CleanupHistoryEntry> history;  // newest first
    std::int64_t lifetimeMovedBytes = 0;
    std::optional<Date> firstSeenAt;
    std::optional<std::string> firstSeenVersion;
    std::string appVersion;
    Date now{};
};

// The part of a history entry that the reconciliation needs.
struct CleanupLedgerHistorySnapshot {
    std::string id;
    Date date{};
    CleanupTrigger trigger = CleanupTrigger::manual;
    std::int64_t bytesMovedToTrash = 0;
    std::optional<std::int64_t> bytesReclaimedOnVolume;
    int skippedForSafetyCount = 0;
    int failedCount = 0;
    std::vector<std::pair<std::string, std::int64_t>> items;  // path and bytes of each deleted item
    // Only ordinary cleanups belong in the ledger.
    bool belongsInLedger = true;

    explicit CleanupLedgerHistorySnapshot(const CleanupHistoryEntry& entry);
};

// Reads a whole file; none when it cannot be read.
using LedgerFileReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;
// The calendar year that names the file of a date.
using LedgerYearOf = std::function<int(Date)>;

// The ledger's files. Appending and the baseline run on the caller's thread
// (the store's ledger thread, never the main thread: they wait for the
// disk); `sessionsMissing` is pure and runs on any thread.
class CleanupLedger {
public:
    struct Environment {
        std::filesystem::path directory;
        std::string homePath;
        LedgerYearOf yearOf;
        CleanupLedgerLabel::BundleIDResolver resolveBundleID;
        LedgerFileReader readFile;
    };

    explicit CleanupLedger(Environment environment);
    // The ledger of this machine: "ledger" in the support folder, the home
    // folder of the current roots, local calendar years, installed apps' names.
    static Environment defaultEnvironment();
    static int localYear(Date date);

    const Environment& environment() const { return environment_; }

    // The session of one cleanup; none when it removed nothing.
    std::optional<CleanupLedgerSession> session(const DeletionReport& report, const std::string& id,
                                                CleanupTrigger trigger, CleanupSource source) const;
    void record(const DeletionReport& report, const std::string& id, CleanupTrigger trigger, CleanupSource source);
    // Appends each session to the file of its year.
    void append(const std::vector<CleanupLedgerSession>& sessions);

    // Writes "baseline.json" once, for a ledger that has no year file yet.
    void captureBaselineIfNeeded(const CleanupLedgerLegacyRecord& legacy);

    std::filesystem::path fileURL(int year) const;
    static std::filesystem::path fileURL(int year, const std::filesystem::path& directory);

    // The sessions that the history holds and the year files lack, oldest
    // first, as imported sessions. A history entry is not imported while a
    // year file that may hold its line exists but cannot be read.
    static std::vector<CleanupLedgerSession> sessionsMissing(const std::vector<CleanupLedgerHistorySnapshot>& snapshots,
                                                             const Environment& environment);
    static CleanupLedgerSession importedSession(const CleanupLedgerHistorySnapshot& snapshot,
                                                const std::string& homePath,
                                                const CleanupLedgerLabel::BundleIDResolver& resolve);

    // One line of a year file (compact JSON, sorted keys), without its line feed.
    static std::string encode(const CleanupLedgerSession& session);
    static std::optional<CleanupLedgerSession> decode(std::string_view line);
    static std::string encode(const CleanupLedgerBaseline& baseline);
    // The sessions of a year file's text, skipping lines that do not decode.
    static std::vector<CleanupLedgerSession> sessionsIn(std::string_view text);

private:
    bool ensureDirectory() const;
    bool hasYearFiles() const;
    void appendLines(const std::string& block, const std::filesystem::path& file) const;

    Environment environment_;
};

}  // namespace vantorel
