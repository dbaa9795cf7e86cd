#pragma once

#include <cstddef>
#include <cstdint>
#include <shared_mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vantorel {

// Remembered yes-or-no answers keyed by standardized path, bounded by
// emptying the whole memo when it is full (bookkeeping stays trivial and
// the bound holds). The emptied answers are freed a few at a time by the
// stores that follow: freeing twenty thousand of them at once stalled the
// scan batch that happened to fill the memo. Answers belong to one generation of the machine's
// roots; a new generation forgets the old answers. The lock is held only
// for the lookup and the store, never while an answer is computed.
class LocationMemo {
public:
    explicit LocationMemo(std::size_t capacity) : capacity_(capacity) {}

    std::optional<bool> find(const std::string& path, uint64_t generation) const;
    void store(const std::string& path, bool answer, uint64_t generation);
    std::size_t size() const;

private:
    const std::size_t capacity_;
    // Scans look up answers on several threads at once; lookups share it.
    mutable std::shared_mutex lock_;
    uint64_t generation_ = 0;
    std::unordered_map<std::string, bool> answers_;
    std::unordered_map<std::string, bool> emptied_;  // no longer consulted, freed gradually
};

}  // namespace vantorel
