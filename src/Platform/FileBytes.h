#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace vantorel {

// The whole contents of a file (links followed); none when it cannot be
// opened or read, or holds more than `maximumBytes`.
std::optional<std::string> readFileBytes(const std::string& path,
                                         std::uintmax_t maximumBytes = std::numeric_limits<std::uintmax_t>::max());

}  // namespace vantorel
