#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace vantorel::LargeFiles {

// Texts kept side by side in large blocks, each handed out as a view that
// stays valid while the arena lives: a search over 100,000 rows then reads
// long runs of memory rather than one allocation per row. Texts are never
// taken out; the owner moves the ones it still uses to a fresh arena when
// most of what this one holds is no longer used.
class TextArena {
public:
    std::string_view add(std::string_view text) {
        if (text.empty()) return {};
        if (blocks_.empty() || lastBlockSize_ - used_ < text.size()) {
            lastBlockSize_ = std::max(blockSize, text.size());
            blocks_.emplace_back(new char[lastBlockSize_]);
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::memcpy(at, text.data(), text.size());
        used_ += text.size();
        heldBytes_ += text.size();
        return {at, text.size()};
    }
    // The bytes of every text added, used or not.
    std::size_t heldBytes() const { return heldBytes_; }

private:
    static constexpr std::size_t blockSize = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t lastBlockSize_ = 0;
    std::size_t used_ = 0;
    std::size_t heldBytes_ = 0;
};

}  // namespace vantorel::LargeFiles
