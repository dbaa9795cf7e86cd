/*
 * Keeps a lasting ledger of cleanups as one JSON object per line, in one file per year, beside a
 * baseline of the totals from before it began. record builds a session from a deletion report and
 * hands it to append, which sorts lines into years and adds them to the files. sessionsMissing
 * compares history snapshots with the ids in those files and returns sessions to import, but
 * writes nothing itself; append can take its result. captureBaselineIfNeeded has to run before the
 * first line is written, because it does nothing once a year file exists.
 */
#include "Services/History/CleanupLedger.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Platform/Descriptor.h"
#include "Platform/IsoDate.h"
#include "Platform/PlatformRoots.h"
#include "Services/History/RecordFields.h"
#include "Utilities/AppSupportFolder.h"
#include "Utilities/Formatting.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

using nlohmann::json;

namespace {

// rawValue uses the enumerator's number as the index, so the order here must follow that of
// CleanupSource. The names are stored in the files: a renamed one makes decode reject older lines.
constexpr std::string_view sourceNames[] = {"clean",     "largeFiles", "leftovers",
                                            "uninstall", "retry",      "commandLineTools"};

// Gives an empty string for a blank name, which session takes as the sign to derive a label. For "
// Notes \n" the first and last other characters are at 1 and 5, so 5 characters are kept.
std::string trimmedDisplayName(const std::string& name) {
    constexpr const char* space = " \t\n\r\v\f";
    const auto first = name.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return name.substr(first, name.find_last_not_of(space) - first + 1);
}

// True just for the two errors that say nothing is there. With another error, such as denied
// access, the file counts as present, so callers do not create a new one in its place. A dangling
// link is present too, since lstat does not follow it.
bool isMissing(const std::filesystem::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::optional<CleanupLedgerItem> decodeItem(const json& object) {
    const auto path = RecordFields::string(object, "path");
    const auto bytes = RecordFields::integer(object, "bytes");
    const auto label = RecordFields::string(object, "label");
    const auto moved = RecordFields::boolean(object, "movedToTrash");
    if (!path || !bytes || !label || !moved) return std::nullopt;
    return CleanupLedgerItem{*path, *bytes, *label, *moved};
}

}  // namespace

std::string_view rawValue(CleanupSource source) {
    return sourceNames[static_cast<int>(source)];
}

std::optional<CleanupSource> cleanupSourceFromRawValue(std::string_view raw) {
    for (auto source : allCleanupSources) {
        if (rawValue(source) == raw) return source;
    }
    return std::nullopt;
}

// Copies what the import needs, so the snapshot does not depend on the entry's lifetime. Skipped
// items count when visible to the user, failed ones without such a test. An entry with a kind, a
// model or iCloud removal, does not belong in the ledger.
CleanupLedgerHistorySnapshot::CleanupLedgerHistorySnapshot(const CleanupHistoryEntry& entry)
    : id(entry.id),
      date(entry.date),
      trigger(entry.trigger),
      bytesMovedToTrash(entry.bytesMovedToTrash),
      bytesReclaimedOnVolume(entry.bytesReclaimedOnVolume),
      skippedForSafetyCount(static_cast<int>(std::count_if(entry.skippedItems.begin(), entry.skippedItems.end(),
                                                           [](const auto& item) { return item.isUserVisible; }))),
      failedCount(static_cast<int>(entry.failedItems.size())),
      belongsInLedger(!entry.kind) {
    for (const auto& item : entry.deletedItems) items.emplace_back(item.path, item.sizeBytes);
}

// Fills in the two functions the methods call without a check. resolveBundleID may stay empty. The
// static sessionsMissing does not pass through here and sets the same defaults itself.
CleanupLedger::CleanupLedger(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.yearOf) environment_.yearOf = localYear;
    if (!environment_.readFile) environment_.readFile = AtomicFile::read;
}

CleanupLedger::Environment CleanupLedger::defaultEnvironment() {
    return Environment{
        AppSupportFolder::url() / "ledger",
        standardizedPath(PlatformRoots::current().home),
        localYear,
        [](const std::string& identifier) { return appDisplayName(identifier); },
        AtomicFile::read,
    };
}

// tm_year counts from 1900, so 125 gives 2025. The result depends on the current time zone: the
// same moment near New Year can fall into another year after a move.
int CleanupLedger::localYear(Date date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local.tm_year + 1900;
}

std::filesystem::path CleanupLedger::fileURL(int year) const {
    return fileURL(year, environment_.directory);
}

std::filesystem::path CleanupLedger::fileURL(int year, const std::filesystem::path& directory) {
    return directory / (std::to_string(year) + ".jsonl");
}

std::optional<CleanupLedgerSession> CleanupLedger::session(const DeletionReport& report, const std::string& id,
                                                           CleanupTrigger trigger, CleanupSource source) const {
    // A cleanup that removed nothing leaves no line, whatever failed.
    if (report.deletedItems.empty()) return std::nullopt;
    CleanupLedgerSession session;
    for (const auto& item : report.deletedItems) {
        auto path = abbreviatingHome(item.path, environment_.homePath);
        auto label = trimmedDisplayName(item.displayName.value_or(""));
        // The label is derived from the shortened path, and this must come before the next line,
        // which moves the path away.
        if (label.empty()) label = CleanupLedgerLabel::derive(path, environment_.resolveBundleID);
        session.items.push_back({std::move(path), item.sizeBytes, std::move(label), item.movedToTrash});
    }
    session.id = id;
    session.date = report.timestamp;
    session.trigger = trigger;
    session.source = source;
    session.bytesMovedToTrash = report.bytesMovedToTrash;
    session.bytesRemovedDirectly = report.bytesRemovedDirectly;
    session.bytesReclaimedOnVolume = report.reportableBytesReclaimedOnVolume();
    session.skippedForSafetyCount = static_cast<int>(std::count_if(
        report.skippedItems.begin(), report.skippedItems.end(), [](const auto& item) { return item.isUserVisible; }));
    session.failedCount = static_cast<int>(report.failedItems.size());
    return session;
}

void CleanupLedger::record(const DeletionReport& report, const std::string& id, CleanupTrigger trigger,
                           CleanupSource source) {
    if (auto made = session(report, id, trigger, source)) append({std::move(*made)});
}

// Collects one block per year first, so that each file is opened once and its lines keep the order
// of the argument. When the folder cannot be made, nothing is written and the caller is not told.
void CleanupLedger::append(const std::vector<CleanupLedgerSession>& sessions) {
    if (sessions.empty() || !ensureDirectory()) return;
    std::map<int, std::string> blocks;
    for (const auto& session : sessions) blocks[environment_.yearOf(session.date)] += encode(session) + "\n";
    for (const auto& [year, block] : blocks) appendLines(block, fileURL(year));
}

void CleanupLedger::appendLines(const std::string& block, const std::filesystem::path& file) const {
    if (block.empty()) return;
    if (isMissing(file)) {
        AtomicFile::write(file, block);
        return;
    }
    // Reading is needed for the check of the last byte. The seek below leaves the file position at
    // the end, and pread does not move it, so writeAll adds after the existing lines without
    // overwriting them.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    // Never continue a line that an interrupted write left unfinished.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    bool ok = end >= 0;
    std::string data;
    if (ok && end > 0) {
        char last = 0;
        // A file ending in a cut-off line gets a newline first: the fragment stays a line of its
        // own, which decode rejects, and the new line stays whole. A failed read adds the newline
        // too; at worst that makes a blank line, which sessionsIn skips.
        if (::pread(fd, &last, 1, end - 1) != 1 || last != '\n') data = "\n";
    }
    data += block;
    if (ok) writeAll(fd, data);
    ::close(fd);
}

bool CleanupLedger::ensureDirectory() const {
    std::error_code error;
    std::filesystem::create_directories(environment_.directory, error);
    // create_directories returns false for a folder that already exists, so its result says
    // nothing about success; this asks for the state itself.
    return std::filesystem::is_directory(environment_.directory, error);
}

// Goes by the extension alone, whatever the name. A folder that is missing or cannot be listed
// counts as having no year files.
bool CleanupLedger::hasYearFiles() const {
    std::error_code error;
    std::filesystem::directory_iterator it(environment_.directory, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (it->path().extension() == ".jsonl") return true;
    }
    return false;
}

// Writes the baseline at most once: a baseline.json that exists in whatever state is left alone,
// since later totals would already include cleanups that have ledger lines.
void CleanupLedger::captureBaselineIfNeeded(const CleanupLedgerLegacyRecord& legacy) {
    if (!isMissing(environment_.directory / "baseline.json")) return;
    // A ledger that already has lines never gets a baseline.
    if (hasYearFiles()) return;

    CleanupLedgerBaseline baseline;
    baseline.capturedAt = legacy.now;
    baseline.appVersion = legacy.appVersion;
    baseline.lifetimeMovedBytes = legacy.lifetimeMovedBytes;
    baseline.historyEntryCount = static_cast<int>(legacy.history.size());
    for (const auto& entry : legacy.history) {
        baseline.historyMovedBytes += entry.bytesMovedToTrash;
        // Finds the oldest date by comparing, so the result does not rest on the order of the
        // history. It stays unset for an empty one.
        if (!baseline.historyOldestDate || entry.date < *baseline.historyOldestDate)
            baseline.historyOldestDate = entry.date;
    }
    baseline.firstSeenAt = legacy.firstSeenAt;
    baseline.firstSeenVersion = legacy.firstSeenVersion;
    if (ensureDirectory()) AtomicFile::write(environment_.directory / "baseline.json", encode(baseline));
}

// Works with pointers into the given snapshots, which hold for the length of the call. Entries of
// a special kind or without deleted items are left out first, as they have no line to look for.
std::vector<CleanupLedgerSession> CleanupLedger::sessionsMissing(
    const std::vector<CleanupLedgerHistorySnapshot>& snapshots, const Environment& environment) {
    std::vector<const CleanupLedgerHistorySnapshot*> candidates;
    for (const auto& snapshot : snapshots) {
        if (snapshot.belongsInLedger && !snapshot.items.empty()) candidates.push_back(&snapshot);
    }
    if (candidates.empty()) return {};

    const auto yearOf = environment.yearOf ? environment.yearOf : localYear;
    const auto readFile = environment.readFile ? environment.readFile : LedgerFileReader(AtomicFile::read);
    std::set<int> years;
    for (const auto* candidate : candidates) {
        const int year = yearOf(candidate->date);
        // The neighbouring years are searched because the time zone may have changed since the
        // line was written. A cleanup at 00:30 on 1 January 2025 stands in 2025.jsonl; read
        // further west its year is 2024, and 2023 to 2025 still covers it.
        years.insert({year - 1, year, year + 1});
    }
    std::set<std::string> recorded;
    std::set<int> unreadableYears;
    for (const int year : years) {
        const auto file = fileURL(year, environment.directory);
        if (isMissing(file)) continue;
        const auto text = readFile(file);
        if (!text) {
            unreadableYears.insert(year);
            continue;
        }
        for (const auto& session : sessionsIn(*text)) recorded.insert(session.id);
    }

    std::vector<const CleanupLedgerHistorySnapshot*> missing;
    for (const auto* candidate : candidates) {
        if (recorded.contains(candidate->id)) continue;
        // Its line may stand in a file that could not be read; importing it
        // again would duplicate it.
        const int year = yearOf(candidate->date);
        if (unreadableYears.contains(year - 1) || unreadableYears.contains(year) || unreadableYears.contains(year + 1))
            continue;
        missing.push_back(candidate);
    }
    // The history is newest first, while the ledger grows at the end, so the import is put oldest
    // first. Equal dates keep their incoming order.
    std::stable_sort(missing.begin(), missing.end(), [](const auto* a, const auto* b) { return a->date < b->date; });

    // Remembers answers for this call, including the empty ones, so an identifier that cannot be
    // resolved is not looked up again for every item.
    std::map<std::string, std::optional<std::string>> resolved;
    const CleanupLedgerLabel::BundleIDResolver memo = [&](const std::string& identifier) -> std::optional<std::string> {
        auto found = resolved.find(identifier);
        if (found == resolved.end())
            found = resolved
                        .emplace(identifier,
                                 environment.resolveBundleID ? environment.resolveBundleID(identifier) : std::nullopt)
                        .first;
        return found->second;
    };
    std::vector<CleanupLedgerSession> sessions;
    for (const auto* snapshot : missing) sessions.push_back(importedSession(*snapshot, environment.homePath, memo));
    return sessions;
}

CleanupLedgerSession CleanupLedger::importedSession(const CleanupLedgerHistorySnapshot& snapshot,
                                                    const std::string& homePath,
                                                    const CleanupLedgerLabel::BundleIDResolver& resolve) {
    CleanupLedgerSession session;
    bool removedAnApp = false;
    for (const auto& [path, bytes] : snapshot.items) {
        auto shortened = abbreviatingHome(path, homePath);
        removedAnApp = removedAnApp || CleanupLedgerLabel::isAppBundle(shortened);
        auto label = CleanupLedgerLabel::derive(shortened, resolve);
        // The history does not say how an item went; every import counts as moved to the Trash.
        session.items.push_back({std::move(shortened), bytes, std::move(label), true});
    }
    session.id = snapshot.id;
    session.date = snapshot.date;
    session.trigger = snapshot.trigger;
    // The source is inferred: one app bundle among the items makes the whole session an uninstall,
    // otherwise it is a clean.
    session.source = removedAnApp ? CleanupSource::uninstall : CleanupSource::clean;
    session.bytesMovedToTrash = snapshot.bytesMovedToTrash;
    // Fits the items above, which are all marked as moved to the Trash.
    session.bytesRemovedDirectly = 0;
    session.bytesReclaimedOnVolume = snapshot.bytesReclaimedOnVolume;
    session.skippedForSafetyCount = snapshot.skippedForSafetyCount;
    session.failedCount = snapshot.failedCount;
    session.importedFromHistory = true;
    return session;
}

// The result must be a single line, as append ends it with a newline and sessionsIn splits there.
// An indent of -1 gives compact output, and JSON escapes a newline inside a path.
std::string CleanupLedger::encode(const CleanupLedgerSession& session) {
    json items = json::array();
    for (const auto& item : session.items)
        items.push_back(
            {{"path", item.path}, {"bytes", item.bytes}, {"label", item.label}, {"movedToTrash", item.movedToTrash}});
    json object{
        {"id", session.id},
        {"date", isoDateString(session.date)},
        {"trigger", rawValue(session.trigger)},
        {"source", rawValue(session.source)},
        {"bytesMovedToTrash", session.bytesMovedToTrash},
        {"bytesRemovedDirectly", session.bytesRemovedDirectly},
        {"skippedForSafetyCount", session.skippedForSafetyCount},
        {"failedCount", session.failedCount},
        {"importedFromHistory", session.importedFromHistory},
        {"items", std::move(items)},
    };
    if (session.bytesReclaimedOnVolume) object["bytesReclaimedOnVolume"] = *session.bytesReclaimedOnVolume;
    // Invalid UTF-8 in a path is replaced rather than losing the whole line.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Stricter than the history's reader: just bytesReclaimedOnVolume may be missing, and one bad item
// rejects the whole line. A new member must therefore be optional here, or older lines stop being
// read.
std::optional<CleanupLedgerSession> CleanupLedger::decode(std::string_view line) {
    const auto object = json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    const auto id = RecordFields::uuid(object, "id");
    const auto date = RecordFields::date(object, "date");
    const auto triggerText = RecordFields::string(object, "trigger");
    const auto trigger = triggerText ? cleanupTriggerFromRawValue(*triggerText) : std::nullopt;
    const auto sourceText = RecordFields::string(object, "source");
    const auto source = sourceText ? cleanupSourceFromRawValue(*sourceText) : std::nullopt;
    const auto moved = RecordFields::integer(object, "bytesMovedToTrash");
    const auto direct = RecordFields::integer(object, "bytesRemovedDirectly");
    const auto reclaimed = RecordFields::optionalInteger(object, "bytesReclaimedOnVolume");
    const auto skipped = RecordFields::integer(object, "skippedForSafetyCount");
    const auto failed = RecordFields::integer(object, "failedCount");
    const auto imported = RecordFields::boolean(object, "importedFromHistory");
    const auto items = object.find("items");
    if (!id || !date || !trigger || !source || !moved || !direct || !reclaimed.valid() || !skipped || !failed ||
        !imported || items == object.end() || !items->is_array())
        return std::nullopt;

    // The values are matched by position, so their order must follow the members of
    // CleanupLedgerSession.
    CleanupLedgerSession session{*id,
                                 *date,
                                 *trigger,
                                 *source,
                                 *moved,
                                 *direct,
                                 reclaimed.value,
                                 static_cast<int>(*skipped),
                                 static_cast<int>(*failed),
                                 *imported,
                                 {}};
    for (const auto& element : *items) {
        auto item = decodeItem(element);
        if (!item) return std::nullopt;
        session.items.push_back(std::move(*item));
    }
    return session;
}

// The three optional members are left out when not set, for example historyOldestDate for an empty
// history.
std::string CleanupLedger::encode(const CleanupLedgerBaseline& baseline) {
    json object{
        {"capturedAt", isoDateString(baseline.capturedAt)},  {"appVersion", baseline.appVersion},
        {"lifetimeMovedBytes", baseline.lifetimeMovedBytes}, {"historyEntryCount", baseline.historyEntryCount},
        {"historyMovedBytes", baseline.historyMovedBytes},
    };
    if (baseline.historyOldestDate) object["historyOldestDate"] = isoDateString(*baseline.historyOldestDate);
    if (baseline.firstSeenAt) object["firstSeenAt"] = isoDateString(*baseline.firstSeenAt);
    if (baseline.firstSeenVersion) object["firstSeenVersion"] = *baseline.firstSeenVersion;
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Skips blank lines and those decode rejects, and also reads a last line without a newline. In
// "a\n\nb" the pieces start at 0, 2 and 3; the one at 2 is empty, and the last ends at the text's
// size, 4, so start becomes 5 and the loop stops.
std::vector<CleanupLedgerSession> CleanupLedger::sessionsIn(std::string_view text) {
    std::vector<CleanupLedgerSession> sessions;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) {
            if (auto session = decode(text.substr(start, end - start))) sessions.push_back(std::move(*session));
        }
        start = end + 1;
    }
    return sessions;
}

}  // namespace vantorel
