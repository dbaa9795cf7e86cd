#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Clock.h"

// The few file-system questions the safety rules ask, each answered about
// the item itself (links are not followed) unless it says otherwise.
namespace vantorel::FileChecks {

// The names in a folder, in listing order; none on any listing error.
std::optional<std::vector<std::string>> listNames(const std::filesystem::path& folder);
// An entry of a listed folder with the type the listing gives it (a
// `d_type`: DT_UNKNOWN where the file system gives none).
struct ListedEntry {
    std::string name;
    unsigned char type = 0;
};
// The same as `listNames` with each entry's type: a folder's subfolders are
// told from it without a status call each.
std::optional<std::vector<ListedEntry>> listEntries(const std::filesystem::path& folder);
// Whether a listed entry is what `isRealFolder` answers for its path; only
// an entry the listing could not type is looked at.
bool isRealFolder(const ListedEntry& entry, const std::filesystem::path& path);
// Every entry of the open folder `folder` but "." and "..", in listing order,
// with the type the listing gives it (a `d_type`); false when the listing
// failed part way (the entries read until then were given). The entries are
// read into a buffer each thread keeps: a scan lists hundreds of folders, and
// a directory stream allocates a buffer of its own for each.
bool readEntries(int folder, const std::function<void(std::string_view name, unsigned char type)>& entry);
// Whether the folder (not followed when it is a link) surely holds no
// subfolder, told without reading it: where the file system counts a
// folder's subfolders in its link count (two, plus one per subfolder), a
// count of two says so. Elsewhere, or when in doubt, false.
bool surelyHoldsNoSubfolder(const std::filesystem::path& folder);
// The same for `folder` looked up as `relative` from the open folder `at`:
// a short lookup where its path is long.
bool surelyHoldsNoSubfolder(int at, const char* relative, const std::filesystem::path& folder);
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
