#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// The std::hash of each place a row holds (its standardized path) and of
// every folder above them, the root aside, each once. A pass asking whether
// a set of gone folders takes a row along reads these few words instead of
// the row's paths, so a long list is told by one bit a row. Made once where
// the row is made, off the main thread, and shared by the row's copies.
// Derived from the row's places, they are no part of the row's value: rows
// with and without them are equal.
class PlaceHashes {
public:
    PlaceHashes() = default;
    // Over the places' standardized paths, in the row's order.
    explicit PlaceHashes(const std::vector<std::string>& keys);

    // Whether these were made for a row of `places` places. A row whose
    // places changed since, or that never had these made, is read instead.
    bool fit(std::size_t places) const { return hashes_ && hashes_->keys.size() == places; }
    const std::vector<std::size_t>& keys() const { return hashes_ ? hashes_->keys : none().keys; }
    const std::vector<std::size_t>& folders() const { return hashes_ ? hashes_->folders : none().folders; }

    // The hashes of the places at these positions (ascending) alone, for a
    // row that lost the others where it stands. The folders stay as they
    // were: a few more than the places left need, which at most lets a pass
    // read the row. None when these were never made.
    PlaceHashes keepingOnly(const std::vector<std::size_t>& positions) const;

    bool operator==(const PlaceHashes&) const { return true; }

    // Adds the hash of every folder that holds `path`, the root aside, that
    // `hashes` does not hold yet: a row's places mostly share their parents,
    // so a short list searched in turn keeps each once.
    static void addEnclosingFolders(std::string_view path, std::vector<std::size_t>& hashes);

private:
    struct Hashes {
        std::vector<std::size_t> keys;
        std::vector<std::size_t> folders;
    };
    static const Hashes& none();
    std::shared_ptr<const Hashes> hashes_;
};

}  // namespace vantorel
