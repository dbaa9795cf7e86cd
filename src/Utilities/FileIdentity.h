#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vantorel {

// The identity of a file on disk, to recognise one file under two paths.
struct FileIdentity {
    int32_t device = 0;
    uint64_t inode = 0;

    // Follows symbolic links (a link gives its target's identity); none when
    // the file cannot be examined.
    static std::optional<FileIdentity> of(const std::string& path);

    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

}  // namespace vantorel

template <>
struct std::hash<vantorel::FileIdentity> {
    size_t operator()(const vantorel::FileIdentity& identity) const noexcept {
        return std::hash<uint64_t>{}(identity.inode) ^ (std::hash<int32_t>{}(identity.device) << 1);
    }
};
