#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/LargeFile.h"

// Which copy of a duplicate set to keep: one in an ordinary folder before
// one in Downloads or on the Desktop, either before one in a cache or
// temporary folder; then a name that does not look like a file manager's
// copy, a shallower copy, and finally the smaller path, so the same rows
// always give the same answer. A copy inside the home is placed by the
// folders below the home: a home that itself lies in a folder named "tmp"
// does not make every copy in it look temporary.
namespace vantorel::DuplicateKeeper {

// The id of the copy to keep among one set's rows; none for no rows.
std::optional<std::string> suggestedKeeperID(const std::vector<LargeFile>& files,
                                             const std::filesystem::path& home = {});

// 0 for an ordinary folder, 1 for Downloads or the Desktop, 2 for a cache
// or temporary folder (whole folder names only).
int locationRank(std::string_view path);
// 1 when the name (without its extension) is a copy name the file manager
// gives in any of its languages, letter case ignored; 0 otherwise.
int copyNameRank(std::string_view name);

// The copy-name templates ("{name}" the original name, "{n}" the copy
// number), stored composed (NFC), and how many of them compiled.
const std::vector<std::string_view>& copyNameTemplates();
std::size_t compiledCopyNamePatternCount();

}  // namespace vantorel::DuplicateKeeper
