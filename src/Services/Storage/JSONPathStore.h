#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Clock.h"

namespace vantorel {

// What the stores share whatever their entry type: the file in the support
// folder, its raw JSON members, and the atomic write.
namespace JSONPathFile {

using Writer = std::function<bool(const std::filesystem::path&, std::string_view)>;

// The members of the stored object. `damaged` is set when a file exists but
// could not be read or parsed as one JSON object; such a file must not be
// overwritten before it has been kept aside.
struct RawContents {
    std::vector<std::pair<std::string, nlohmann::json>> members;
    bool damaged = false;
};

std::filesystem::path fileURL(const std::string& fileName);
// Creates the support folder; a failure shows up in the read or write after it.
void ensureDirectory();
RawContents readFromDisk(const std::filesystem::path& file);
// Pretty-printed with sorted member names, so equal contents give equal files.
std::string encode(const nlohmann::json& object);
// Renames a damaged file aside; false when it is still in the way afterwards.
bool keepAside(const std::filesystem::path& file);
// Atomic replacement of the whole file, here and now.
bool writeAtomically(const std::filesystem::path& file, std::string_view data);
// The stores' own writer: the same replacement on the process's background
// writer when it has one, so that a change the user makes never waits for
// the disk on the main thread; `failed` is then told, on the writer's
// thread, when the write could not be made. Without a background writer
// the file is written here and the answer tells.
bool writeInBackground(const std::filesystem::path& file, std::string data, std::function<void()> failed);

// Stored dates: ISO 8601 in UTC with whole seconds. `decodeDate` throws
// nlohmann::json::type_error for anything else, which fails that one entry.
nlohmann::json encodeDate(Date date);
Date decodeDate(const nlohmann::json& value);

}  // namespace JSONPathFile

// A dictionary from a key text (usually a canonical path) to entries of one
// JSON-coded type, kept in one file of the support folder. Loaded lazily and
// kept in memory for the process; every change rewrites the whole file
// atomically, on the process's background writer when it has one. One lock guards the cache and every file access, so
// scanner threads and the main thread may use one store at once.
//
// An entry that does not decode is skipped, not the whole file. When anything
// in the file could not be decoded, the file is renamed aside before the
// first write replaces it, so what the user stored there is never destroyed
// by a later change.
//
// `Entry` is coded through nlohmann's to_json/from_json.
template <typename Entry>
class JSONPathStore {
public:
    using Entries = std::map<std::string, Entry>;
    using Migrate = std::function<Entries(Entries)>;

    explicit JSONPathStore(std::string fileName, Migrate migrate = {})
        : fileName_(std::move(fileName)), migrate_(std::move(migrate)) {}

    JSONPathStore(const JSONPathStore&) = delete;
    JSONPathStore& operator=(const JSONPathStore&) = delete;

    const std::string& fileName() const { return fileName_; }
    std::filesystem::path fileURL() const { return JSONPathFile::fileURL(fileName_); }

    // Runs `body` on the entries while holding the lock; answers its result.
    template <typename Body>
    auto read(Body&& body) -> std::invoke_result_t<Body, const Entries&> {
        std::lock_guard guard(lock_);
        return std::forward<Body>(body)(static_cast<const Entries&>(loadLocked()));
    }

    // The keys of every entry.
    std::set<std::string> keys() {
        return read([](const Entries& entries) {
            std::set<std::string> found;
            for (const auto& [key, entry] : entries) found.insert(key);
            return found;
        });
    }

    // Runs `body` on a copy of the entries while holding the lock. When it
    // reports no change nothing is stored or written and the answer is true
    // (there was nothing to save). Otherwise the copy becomes the in-memory
    // state at once, even when the file then cannot be written, and the
    // answer is whether the write succeeded (handed over to the background
    // writer, whether it could be; `setWriteFailed` hears how it ended).
    //
    // An entry the file cannot hold (text that is not UTF-8) is refused on
    // its own: it is neither kept nor written, the answer is false, and the
    // other changes and every later save go ahead.
    template <typename Body>
    bool update(Body&& body) {
        std::lock_guard guard(lock_);
        const Entries& before = loadLocked();
        Entries working = before;
        if (!std::forward<Body>(body)(working)) return true;
        bool refused = false;
        for (auto it = working.begin(); it != working.end();) {
            const auto old = before.find(it->first);
            const bool changed = old == before.end() || !(old->second == it->second);
            if (changed && !encodable(it->first, it->second)) {
                it = old == before.end() ? working.erase(it) : (it->second = old->second, std::next(it));
                refused = true;
            } else {
                ++it;
            }
        }
        loaded_ = working;
        return writeLocked(working) && !refused;
    }

    // Replaces how the file is written (tests inject a failing writer here);
    // an empty writer restores the default, in the background.
    void setWriter(JSONPathFile::Writer writer) {
        std::lock_guard guard(lock_);
        writer_ = std::move(writer);
    }
    // Told, on the background writer's thread, when a change handed over
    // there could not be written: `update` answered before the disk did.
    void setWriteFailed(std::function<void()> failed) {
        std::lock_guard guard(lock_);
        writeFailed_ = std::move(failed);
    }

    // Drops the in-memory state so that the next use reads the file again,
    // as the next launch would.
    void forgetLoadedEntries() {
        std::lock_guard guard(lock_);
        loaded_.reset();
        keepAsideBeforeWrite_ = false;
    }

private:
    Entries& loadLocked() {
        if (!loaded_) loaded_ = readFromDisk();
        return *loaded_;
    }

    Entries readFromDisk() {
        JSONPathFile::ensureDirectory();
        auto raw = JSONPathFile::readFromDisk(fileURL());
        keepAsideBeforeWrite_ = raw.damaged;
        Entries entries;
        for (auto& [key, value] : raw.members) {
            try {
                auto entry = value.template get<Entry>();
                // What a rewrite would not give back (a field of a newer
                // version) is kept aside with the file before that rewrite.
                if (nlohmann::json(entry) != value) keepAsideBeforeWrite_ = true;
                entries.insert_or_assign(key, std::move(entry));
            } catch (const nlohmann::json::exception&) {
                keepAsideBeforeWrite_ = true;
            }
        }
        if (migrate_) entries = migrate_(std::move(entries));
        return entries;
    }

    static bool encodable(const std::string& key, const Entry& entry) {
        try {
            (void)nlohmann::json{{key, entry}}.dump();
            return true;
        } catch (const nlohmann::json::exception&) {
            return false;
        }
    }

    bool writeLocked(const Entries& entries) {
        JSONPathFile::ensureDirectory();
        std::string data;
        try {
            nlohmann::json object = nlohmann::json::object();
            for (const auto& [key, entry] : entries) object[key] = entry;
            data = JSONPathFile::encode(object);
        } catch (const nlohmann::json::exception&) {
            return false;
        }
        if (keepAsideBeforeWrite_) {
            if (!JSONPathFile::keepAside(fileURL())) return false;
            keepAsideBeforeWrite_ = false;
        }
        if (writer_) return writer_(fileURL(), data);
        return JSONPathFile::writeInBackground(fileURL(), std::move(data), writeFailed_);
    }

    std::string fileName_;
    Migrate migrate_;
    // None: the default, in the background.
    JSONPathFile::Writer writer_;
    std::function<void()> writeFailed_;
    std::mutex lock_;
    std::optional<Entries> loaded_;
    bool keepAsideBeforeWrite_ = false;
};

}  // namespace vantorel
