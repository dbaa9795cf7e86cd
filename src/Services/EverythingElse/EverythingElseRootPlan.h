#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Models/EverythingElse.h"

// Which folders, called roots, explain the space no category claims, in the
// order they are walked, each with its group, how it is walked and whether
// the current access leaves it locked. Pure: the measurer gathers the names
// and folders it needs.
namespace vantorel::EverythingElseRootPlan {

// Relative to the home folder unless said otherwise.
const std::vector<std::string>& documentFolders();
const std::vector<std::string>& mediaLibraryFolders();
const std::vector<std::string>& mailAndMessagesFolders();
const std::vector<std::string>& appStoreFolders();
// Lower-case names of home folders that hold the user's code.
const std::set<std::string>& developerFolderNames();
const std::set<std::string>& libraryFoldersMeasuredElsewhere();
const std::set<std::string>& homeFoldersMeasuredElsewhere();
const std::set<std::string>& ignoredHiddenFolders();
const std::vector<std::string>& limitedWalkSkips();

std::vector<EverythingElseMeasureRoot> roots(const std::filesystem::path& home, ScanAccess access,
                                             const std::vector<std::filesystem::path>& steamLibraries,
                                             const std::vector<std::filesystem::path>& otherUserHomes,
                                             const std::vector<std::string>& homeFolderNames,
                                             const std::filesystem::path& usersFolder);

// The home entries named like a code folder ("Code", "GitHub", ...), sorted.
std::vector<std::filesystem::path> developerFolders(const std::filesystem::path& home,
                                                    const std::vector<std::string>& names);
// The users folder's entries other than hidden ones and the current user's.
std::vector<std::filesystem::path> otherUserHomes(const std::filesystem::path& usersFolder,
                                                  const std::vector<std::string>& names,
                                                  const std::filesystem::path& home);
// A media library bundle's extension (".photoslibrary", ...), any case.
bool isMediaLibraryExtension(std::string_view extension);
// Whether the folder can be walked without Full Disk Access.
bool isReadableByLimitedWalk(const std::filesystem::path& url, const std::filesystem::path& home);

}  // namespace vantorel::EverythingElseRootPlan
