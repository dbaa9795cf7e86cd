/*
 * Hashes a row's places and the folders above them into one immutable block that copies of the
 * object share through a pointer. A default-made object has no block, and readers fall back to one
 * static empty one.
 */
#include "Models/PlaceHashes.h"

#include <algorithm>

namespace vantorel {

PlaceHashes::PlaceHashes(const std::vector<std::string>& keys) {
    auto hashes = std::make_shared<Hashes>();
    hashes->keys.reserve(keys.size());
    for (const auto& key : keys) {
        hashes->keys.push_back(std::hash<std::string>{}(key));
        addEnclosingFolders(key, hashes->folders);
    }
    hashes_ = std::move(hashes);
}

PlaceHashes PlaceHashes::keepingOnly(const std::vector<std::size_t>& positions) const {
    if (!hashes_) return {};
    auto kept = std::make_shared<Hashes>();
    kept->keys.reserve(positions.size());
    // Positions index the stored keys unchecked, so each must be below their count.
    for (const auto position : positions) kept->keys.push_back(hashes_->keys[position]);
    kept->folders = hashes_->folders;
    PlaceHashes result;
    result.hashes_ = std::move(kept);
    return result;
}

void PlaceHashes::addEnclosingFolders(std::string_view path, std::vector<std::size_t>& hashes) {
    // Starting at 1 skips the root's slash, and the last part is never hashed: "/a/b/c" adds "/a"
    // and "/a/b".
    for (auto slash = path.find('/', 1); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
        const auto hash = std::hash<std::string_view>{}(path.substr(0, slash));
        if (std::find(hashes.begin(), hashes.end(), hash) == hashes.end()) hashes.push_back(hash);
    }
}

const PlaceHashes::Hashes& PlaceHashes::none() {
    static const Hashes empty;
    return empty;
}

}  // namespace vantorel
