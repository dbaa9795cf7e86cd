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

// The same, for a file another program placed: only a regular file is read.
// A FIFO, a device or a folder in its place is passed over (none) without
// waiting for a writer or reading without end.
std::optional<std::string> readRegularFileBytes(const std::string& path, std::uintmax_t maximumBytes);

}  // namespace vantorel
