#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Models/LastScanRows.h"

namespace vantorel {

// The keys of the three long sections of saved rows (cache items, developer
// tools, project groups), laid out beside the rows in flat arrays. A pass
// that asks which rows hold one of a set of paths reads these few bytes a
// row instead of following every row into the heap; only the rows whose
// keys may match are read. Whoever changes the rows changes these with them
// (`Section::keep`), or stops trusting them.
struct SavedRowKeys {
    struct Section {
        // The hash of every key, row after row, and where each row's end.
        std::vector<std::size_t> hashes;
        std::vector<std::uint32_t> ends;

        std::size_t rows() const { return ends.size(); }
        std::pair<std::size_t, std::size_t> range(std::size_t row) const {
            return {row == 0 ? 0 : ends[row - 1], ends[row]};
        }
        // Whether any key of the row may be one the test holds.
        template <typename MayHold>
        bool mayHoldAny(std::size_t row, const MayHold& mayHold) const {
            const auto [begin, end] = range(row);
            for (auto at = begin; at < end; ++at)
                if (mayHold(hashes[at])) return true;
            return false;
        }
        void append(const std::vector<std::size_t>& rowHashes);
        void clear();
    };

    Section cacheItems;
    Section devTools;
    Section projectGroups;
    // Every key the rows held when these were made; rows only leave or lose
    // folders afterwards, so a worker may judge these in place of the rows.
    std::shared_ptr<const std::vector<std::string>> keys;

    static SavedRowKeys of(const LastScanRows& rows);
    // The sections' row counts are the rows'.
    bool fits(const LastScanRows& rows) const;
    void clear(LastScanSection section);

    // What a removal matches a row's folder by: its standardized path, the
    // text as it stands when it is one already.
    static std::string key(const std::string& text);
    // The hashes of a row's keys, in the order of its folders.
    static std::vector<std::size_t> hashesOf(const CacheItem& item);
    static std::vector<std::size_t> hashesOf(const DevTool& tool);
    static std::vector<std::size_t> hashesOf(const ProjectGroup& group);
};

}  // namespace vantorel
