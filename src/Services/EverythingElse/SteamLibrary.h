#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "Models/EverythingElse.h"

// Steam's own files, read only: the list of library folders and one
// manifest per installed game. The parsers never touch the file system.
namespace vantorel::SteamLibraryFolders {

// The home's library list ("libraryfolders.vdf" in Steam's data folder).
std::filesystem::path vdfURL(const std::filesystem::path& home);
// Where the Linux client keeps the same list.
std::filesystem::path linuxVDFURL(const std::filesystem::path& home);

// The absolute library folders the list names, in their first order,
// without repeats.
std::vector<std::filesystem::path> libraryRoots(std::string_view vdf);

// The game one manifest describes, installed below `commonFolder` (a
// library's "steamapps/common"); none when a required key is missing. The
// identifier must be all digits and the install folder one plain name, since
// both end up in a path and in the uninstall link Steam is handed.
std::optional<SteamGame> parseManifest(std::string_view manifest, const std::filesystem::path& commonFolder);

}  // namespace vantorel::SteamLibraryFolders
