#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Clock.h"

// The few file-system questions the safety rules ask, each answered about
// the item itself (links are not followed) unless it says otherwise.
namespace vantorel::FileChecks {

// The names in a folder, in listing order; none on any listing error.
std::optional<std::vector<std::string>> listNames(const std::filesystem::path& folder);
// A folder that is not a symbolic link.
bool isRealFolder(const std::filesystem::path& path);
// A regular file that is not a symbolic link.
bool isRegularFile(const std::filesystem::path& path);
// Something exists at the path, links followed (a dangling link does not count).
bool exists(const std::filesystem::path& path);
// A folder at the path, links followed.
bool existsAsFolder(const std::filesystem::path& path);
// The item's own content modification date.
std::optional<Date> modificationDate(const std::filesystem::path& path);

}  // namespace vantorel::FileChecks
