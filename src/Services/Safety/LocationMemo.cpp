/*
 * Keeps answers in a map that many readers share and one writer at a time changes. A caller tries
 * `find`, works out a missing answer itself, then calls `store` with the same generation. Two
 * threads may miss the same path; the later store wins.
 */
#include "Services/Safety/LocationMemo.h"

namespace vantorel {

std::optional<bool> LocationMemo::find(const std::string& path, uint64_t generation) const {
    std::shared_lock lock(lock_);
    // Old answers count as misses here; dropping them needs the exclusive lock, so `store` does
    // it.
    if (generation != generation_) return std::nullopt;
    const auto found = answers_.find(path);
    if (found == answers_.end()) return std::nullopt;
    return found->second;
}

void LocationMemo::store(const std::string& path, bool answer, uint64_t generation) {
    std::unique_lock lock(lock_);
    if (generation != generation_) {
        answers_.clear();
        generation_ = generation;
    }
    // Tested before the insert, so even a path already held can trigger the emptying. With a
    // capacity of 20, the 21st new path moves 20 answers aside, and five stores free them.
    if (answers_.size() >= capacity_) {
        if (emptied_.empty())
            std::swap(emptied_, answers_);
        else
            answers_.clear();
    }
    // Four a store frees the emptied answers well before the memo fills again.
    for (int freed = 0; freed < 4 && !emptied_.empty(); ++freed) emptied_.erase(emptied_.begin());
    answers_[path] = answer;
}

std::size_t LocationMemo::size() const {
    std::shared_lock lock(lock_);
    return answers_.size();
}

}  // namespace vantorel
