#pragma once

#include <string>
#include <string_view>
#include <vector>

// `LargeFile::matches` for a caller that keeps each row's folded haystack:
// a row matches when `foldedForSearch(row.searchHaystack)` contains every
// one of `searchPieces(query)`. Both are UTF-8 with accents and letter case
// folded away exactly as `matches` folds them.
namespace vantorel::LargeFileSearch {

std::string foldedForSearch(std::string_view text);
std::vector<std::string> searchPieces(std::string_view searchQuery);

}  // namespace vantorel::LargeFileSearch
