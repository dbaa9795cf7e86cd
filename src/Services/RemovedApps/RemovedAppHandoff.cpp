/*
 * Keeps the on-disk handoff of removed apps under a root folder: one JSON file per pending record,
 * and a single file listing paths to ignore until a given time. Records are added by enqueue, read
 * back oldest file first by pending, and stay on disk until discard, clearPending or their age
 * removes them. Reading also tidies up, because unreadable and expired entries are deleted on the
 * way. The ignore list is rewritten as a whole on each change.
 */
#include "Services/RemovedApps/RemovedAppHandoff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.h"
#include "Platform/Descriptor.h"
#include "Platform/ReferenceDate.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

namespace vantorel::RemovedAppHandoff {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Ignored {
    std::string path;
    Date until;
};

// Works for a file or a whole directory tree. Errors are swallowed, so an entry that can't be
// removed simply stays for the next pass.
void removeEntry(const fs::path& entry) {
    std::error_code ignored;
    fs::remove_all(entry, ignored);
}

// Reads the entry itself, not the target of a link. An entry that can't be examined gets the
// distant past and so sorts first.
Date modificationDate(const fs::path& entry) {
    struct stat status {};
    if (::lstat(entry.c_str(), &status) != 0) return distantPast();
    return Date{std::chrono::duration_cast<Date::duration>(std::chrono::seconds{status.st_mtim.tv_sec} +
                                                           std::chrono::nanoseconds{status.st_mtim.tv_nsec})};
}

// The whole file, when it is a regular file of bounded size. Opening never
// follows a link and never waits on a FIFO a writer left there.
std::optional<std::string> readBoundedRegularFile(const fs::path& file) {
    Descriptor opened(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!opened.valid()) return std::nullopt;
    struct stat status {};
    if (::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) > maximumRecordBytes) return std::nullopt;
    std::string contents;
    char buffer[8192];
    while (true) {
        const auto count = ::read(opened.get(), buffer, sizeof buffer);
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        contents.append(buffer, static_cast<std::size_t>(count));
        // Checked again while reading, since the file can grow after fstat reported its size.
        if (contents.size() > maximumRecordBytes) return std::nullopt;
    }
    return contents;
}

std::optional<Date> dateValue(const json& value) {
    if (!value.is_number()) return std::nullopt;
    return dateFromReferenceSeconds(value.get<double>());
}

std::optional<std::string> stringValue(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Returns the usable records with their files, and deletes the entries that can't be decoded or
// are too old. Names starting with a dot are neither read nor deleted. If the folder is missing or
// can't be listed, the loop does not run and the result is empty.
std::vector<std::pair<fs::path, Record>> loadPending(const fs::path& root, Date now) {
    struct Entry {
        fs::path path;
        Date date;
    };
    std::vector<Entry> entries;
    std::error_code error;
    fs::directory_iterator it(pendingFolder(root), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const auto& path = it->path();
        if (path.filename().string().starts_with('.')) continue;
        entries.push_back({path, modificationDate(path)});
    }
    // Order follows the files' modification times, not removedAt. Equal times keep the order in
    // which the directory listed them.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.date < b.date; });

    std::vector<std::pair<fs::path, Record>> kept;
    for (const auto& entry : entries) {
        const auto contents = readBoundedRegularFile(entry.path);
        const auto record = contents ? decode(*contents) : std::nullopt;
        if (!record) {
            removeEntry(entry.path);
            continue;
        }
        // The record's own removal time decides its age, with the file's time as the fallback. A
        // record exactly maximumAge old is dropped, while one dated in the future has a negative
        // age and is kept.
        const auto date = record->removedAt.value_or(entry.date);
        if (now - date < maximumAge) {
            kept.emplace_back(entry.path, *record);
        } else {
            removeEntry(entry.path);
        }
    }
    return kept;
}

// All or nothing: a missing file, invalid JSON or a single malformed item gives an empty list, not
// the items read so far. Since ignore saves what it loaded here, the next call then replaces such
// a file with its new entries alone.
std::vector<Ignored> loadIgnored(const fs::path& root) {
    std::vector<Ignored> entries;
    const auto contents = AtomicFile::read(ignoreFile(root));
    if (!contents) return entries;
    // With exceptions turned off, a parse failure gives a discarded value, which is not an array
    // and so fails the next check.
    const auto parsed = json::parse(*contents, nullptr, false);
    if (!parsed.is_array()) return entries;
    for (const auto& item : parsed) {
        if (!item.is_object()) return {};
        const auto path = stringValue(item, "path");
        const auto until = item.contains("until") ? dateValue(item["until"]) : std::nullopt;
        if (!path || !until) return {};
        entries.push_back({*path, *until});
    }
    return entries;
}

void save(const fs::path& root, const std::vector<Ignored>& entries) {
    json array = json::array();
    for (const auto& entry : entries)
        array.push_back({{"path", entry.path}, {"until", secondsSinceReferenceDate(entry.until)}});
    // The application notes its own removals on the main thread: the file
    // goes to the process's background writer, whose pending contents the
    // next read in this process answers.
    AtomicFile::writeInBackground(ignoreFile(root), array.dump());
}

}  // namespace

const std::vector<std::string>& launchArguments() {
    static const std::vector<std::string> arguments{"-removedApps.launchedForReview", "YES"};
    return arguments;
}

fs::path agentExecutable(const fs::path& app) {
    return app / "Contents/MacOS" / agentExecutableName;
}

fs::path applicationExecutable(const fs::path& app) {
    return app / "Contents/MacOS" / applicationExecutableName;
}

fs::path pendingFolder(const fs::path& root) {
    return root / pendingFolderName;
}

fs::path ignoreFile(const fs::path& root) {
    return root / ignoreFileName;
}

// Absent optional fields are left out of the object, which decode reads back as absent.
std::string encode(const Record& record) {
    json object{{"path", record.path}, {"bundleID", record.bundleID}, {"name", record.name}};
    if (record.fileNumber) object["fileNumber"] = *record.fileNumber;
    if (record.removedAt) object["removedAt"] = secondsSinceReferenceDate(*record.removedAt);
    return object.dump();
}

// Path, bundle identifier and name are required strings. The two optional fields may be missing or
// null, but a present value of the wrong kind rejects the whole record, and loadPending then
// deletes its file.
std::optional<Record> decode(std::string_view text) {
    const auto object = json::parse(text, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    Record record;
    auto path = stringValue(object, "path");
    auto bundleID = stringValue(object, "bundleID");
    auto name = stringValue(object, "name");
    if (!path || !bundleID || !name) return std::nullopt;
    record.path = std::move(*path);
    record.bundleID = std::move(*bundleID);
    record.name = std::move(*name);
    if (const auto found = object.find("fileNumber"); found != object.end() && !found->is_null()) {
        // Only whole numbers from zero up pass: 12 is accepted, while -1 and 12.5 are refused. The
        // check comes before the conversion, which would otherwise wrap a negative number into a
        // huge one.
        if (!found->is_number_unsigned() && !(found->is_number_integer() && found->get<std::int64_t>() >= 0))
            return std::nullopt;
        record.fileNumber = found->get<std::uint64_t>();
    }
    if (const auto found = object.find("removedAt"); found != object.end() && !found->is_null()) {
        record.removedAt = dateValue(*found);
        if (!record.removedAt) return std::nullopt;
    }
    return record;
}

// Each record gets a file under a fresh UUID, so queuing the same app twice makes two files and
// overwrites neither. The folder is created on demand, also after clearPending removed it.
void enqueue(const fs::path& root, const Record& record) {
    const auto folder = pendingFolder(root);
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    AtomicFile::write(folder / (makeUuidString() + ".json"), encode(record));
}

std::vector<Record> pending(const fs::path& root, Date now) {
    std::vector<Record> records;
    for (auto& [file, record] : loadPending(root, now)) records.push_back(std::move(record));
    return records;
}

// Both sides are standardized, so different spellings of one path match, and every pending record
// of that app goes, duplicates included. Loading the list also deletes bad and expired entries.
void discard(const fs::path& root, const std::string& path, Date now) {
    const auto target = standardizedPath(path);
    for (const auto& [file, record] : loadPending(root, now))
        if (standardizedPath(record.path) == target) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
}

void clearPending(const fs::path& root) {
    removeEntry(pendingFolder(root));
}

void ignore(const fs::path& root, const std::vector<std::string>& paths, Date now) {
    auto entries = loadIgnored(root);
    // Expired entries leave the list here, so it does not keep growing with old removals. An entry
    // whose time equals now already counts as expired, as it does in isIgnored.
    std::erase_if(entries, [&](const Ignored& entry) { return !(entry.until > now); });
    const auto until = now + ignoreSpan;
    for (const auto& path : paths) {
        // A path that is already listed is replaced, so it has one entry and its time starts
        // afresh from now.
        std::erase_if(entries, [&](const Ignored& entry) { return entry.path == path; });
        entries.push_back({path, until});
    }
    save(root, entries);
}

// Standardizes the bundle paths first, because ignore stores strings exactly as given.
void ignoreBundles(const fs::path& root, const std::vector<fs::path>& bundles, Date now) {
    std::vector<std::string> paths;
    for (const auto& bundle : bundles) paths.push_back(standardizedPath(bundle));
    ignore(root, paths, now);
}

// Compares the path as an exact string, so the caller must pass it in the standardized form that
// ignoreBundles stored.
bool isIgnored(const fs::path& root, const std::string& path, Date now) {
    const auto entries = loadIgnored(root);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Ignored& entry) { return entry.path == path && entry.until > now; });
}

}  // namespace vantorel::RemovedAppHandoff
