#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::AtomicFile {

// Writes a whole file atomically: creates the folder, writes a temporary file
// beside the target, flushes it to disk and renames it over the target.
// False when any step fails; the old file is then left as it was.
bool write(const std::filesystem::path& file, std::string_view contents);

// The same replacement on the process's background writer, when it has
// one: for files written on the main thread, which must not wait for the
// disk. Failures are logged there, and `done`, when given, is told on the
// writer's thread whether the write was made. Without a writer the file is
// written here and the answer tells (`done` is not called). `read` answers
// the newest contents handed over while they wait.
bool writeInBackground(const std::filesystem::path& file, std::string contents,
                       std::function<void(bool written)> done = {});

// Removes the file in its turn among the background writes of it, so that
// no write handed over before lands after it; a missing file counts as
// removed. Without a writer the file is removed here and the answer tells.
bool removeInBackground(const std::filesystem::path& file, std::function<void(bool removed)> done = {});

// The whole contents of a file, or none when it cannot be read (or its
// removal waits on the background writer).
std::optional<std::string> read(const std::filesystem::path& file);

// Renames an unreadable file aside ("name.unreadable-<date>") so that the next
// write does not destroy what it held. Answers the new path, or none.
std::optional<std::filesystem::path> keepAside(const std::filesystem::path& file);

}  // namespace vantorel::AtomicFile
