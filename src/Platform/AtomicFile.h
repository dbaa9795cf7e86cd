#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/DeferredSync.h"

namespace vantorel::AtomicFile {

// Writes a whole file atomically: creates the folder, writes a temporary file
// beside the target, flushes it to disk and renames it over the target.
// False when any step fails; the old file is then left as it was.
bool write(const std::filesystem::path& file, std::string_view contents);

// The same replacement, with the flush to disk left to `sync`'s thread:
// every reader sees the new contents when this returns, and the caller never
// waits for the disk. For files written on the main thread.
bool writeSyncingLater(const std::filesystem::path& file, std::string_view contents,
                       DeferredSync& sync = DeferredSync::shared());

// The whole contents of a file, or none when it cannot be read.
std::optional<std::string> read(const std::filesystem::path& file);

// Renames an unreadable file aside ("name.unreadable-<date>") so that the next
// write does not destroy what it held. Answers the new path, or none.
std::optional<std::filesystem::path> keepAside(const std::filesystem::path& file);

}  // namespace vantorel::AtomicFile
