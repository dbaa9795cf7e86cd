#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Services/Deletion/Report/DeletionReport.h"

namespace vantorel {

// What one change did to the disk, as whoever made it tells it: the places
// that left (moved to the Trash or removed) and the places that came back
// (restored from the Trash). Every remover and the Trash watcher tell their
// changes this way, and the store applies them to every list and figure in
// one place. Paths are standardized; a plain value, safe on any thread.
struct DiskChange {
    std::set<std::string> left;
    std::set<std::string> arrived;

    // The places of `paths` that left.
    static DiskChange leaving(const std::vector<std::filesystem::path>& paths);
    // What a cleanup's report says moved or went: its deleted items.
    static DiskChange of(const DeletionReport& report);

    bool empty() const { return left.empty() && arrived.empty(); }
    void add(const DiskChange& other);

    // Whether `path` (standardized) left: it is a place that left or lies
    // inside one. A sibling whose name merely starts with it is not.
    bool takes(const std::string& path) const;
    // Whether the content of the folder at `path` (standardized) changed: a
    // place that left or came back lies strictly inside it.
    bool changesContentOf(const std::string& path) const;

    bool operator==(const DiskChange&) const = default;
};

// `DiskChange::takes` for many rows in a row: the places that left kept in
// a hash set, each row's enclosing folders looked up without a copy of its
// path, and only at the lengths a place has. Holds its own copy of the
// places.
class DiskChangeTakes {
public:
    explicit DiskChangeTakes(const std::set<std::string>& left);
    bool operator()(std::string_view path) const;
    bool operator()(const std::string& path) const { return (*this)(std::string_view(path)); }
    bool operator()(const std::filesystem::path& path) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> left_;
    std::vector<bool> lengths_;
};

// `DiskChange::changesContentOf` for many rows in a row: every folder that
// holds a place that left or came back, kept by hash with the lengths they
// have, so most rows are answered by their length alone.
class DiskChangeFolders {
public:
    explicit DiskChangeFolders(const DiskChange& change);
    bool empty() const { return folders_.empty(); }
    // Whether the content of the folder at `path` (standardized) changed.
    bool changesContentOf(std::string_view path) const;
    // False when no folder whose content changed has this std::hash: a
    // path the change left alone is nearly always told by one bit, without
    // reading it.
    bool mayChangeContentOf(std::size_t hash) const {
        const auto bit = hash % (hashBits_.size() * 64);
        return (hashBits_[bit / 64] >> (bit % 64)) & 1u;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    void add(const std::string& place);
    std::unordered_set<std::string, Hash, std::equal_to<>> folders_;
    std::vector<bool> lengths_;
    std::vector<std::uint64_t> hashBits_;
};

// The places of listed rows whose content a change touched, noted as a
// walk over the rows meets them: the walk that takes the rows that left
// notes the rows that stay, so no second walk reads every row again.
class DiskChangePlaces {
public:
    explicit DiskChangePlaces(const DiskChange& change) : folders_(change) {}
    // Whether no row's content can have changed, so nothing needs noting.
    bool needsNoNotes() const { return folders_.empty(); }
    void note(const std::filesystem::path& path) { noteAsWritten(path.native()); }
    // A path as a row holds it, standardized only when it is not already.
    void noteAsWritten(const std::string& path);
    // False when the content of no place with this std::hash of its
    // standardized path changed: a row's place the change left alone is
    // told by one bit, without reading the place at all.
    bool mayNote(std::size_t keyHash) const { return folders_.mayChangeContentOf(keyHash); }
    void note(const std::string& key) {
        if (folders_.changesContentOf(key)) places_.insert(key);
    }
    // Notes a row's standardized places by their hashes (one each, in the
    // same order), reading only the places whose bit is set.
    void noteKeys(const std::vector<std::string>& keys, const std::vector<std::size_t>& hashes) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (mayNote(hashes[i])) note(keys[i]);
    }
    const std::set<std::string>& places() const { return places_; }
    std::set<std::string> take() { return std::move(places_); }

private:
    DiskChangeFolders folders_;
    std::set<std::string> places_;
};

// The folders whose content changed, measured again as the scans measure
// them. Blocks; run it off the main thread.
namespace DiskChangeMeasure {

// By standardized path: the bytes the place holds now, or none when nothing
// is left of it (it is gone, or holds only empty folders). A place that
// cannot be measured keeps no entry, so its row stays as it was.
using Remeasured = std::map<std::string, std::optional<std::int64_t>>;
Remeasured remeasure(const std::set<std::string>& paths, std::stop_token stop = {});

// Whether nothing a cleanup could move is there: the place is gone, or is a
// folder with no file anywhere inside. A folder that cannot be read counts
// as holding something.
bool holdsNothing(const std::filesystem::path& path);

}  // namespace DiskChangeMeasure

}  // namespace vantorel
