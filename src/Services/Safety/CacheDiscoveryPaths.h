#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Models/ScanAccess.h"

// Where the caches of Chromium-based browsers and of apps that embed
// Chromium lie, and which folders of an app's Application Support folder
// are caches. The finders walk the disk; the path tests answer for one
// candidate by probing only it and its parents, under the same rules, so
// what a finder returns the matching test accepts.
namespace vantorel::CacheDiscoveryPaths {

using NameSet = std::set<std::string, std::less<>>;

// Files whose presence marks a Chromium data folder.
const std::vector<std::string>& chromiumDataFolderMarkers();
// Caches directly in a Chromium data folder (iterated in ascending order).
const NameSet& applicationSupportDirectCacheNames();
// Caches inside a profile folder of a Chromium data folder.
const NameSet& chromiumProfileCacheNames();
// Cache folders of any app folder, relative to it: the Mac's, or those of
// the same programs in a Linux config home.
const std::vector<std::string>& applicationSupportRelativeCachePaths(bool linuxLayout = false);

// A folder holding "Local State" or "Network Persistent State", each
// counted only when readable under `access`.
bool isChromiumDataFolder(const std::filesystem::path& folder, ScanAccess access);
// A real HTTP cache: a "Cache_Data" folder, or both "index" and "data_0".
bool hasChromiumHTTPCacheLayout(const std::filesystem::path& folder);

// The caches of a Chromium "User Data" folder: its direct caches and those
// of every visible subfolder (profile), standardized and sorted by path.
// Nothing unless the folder is a Chromium data folder.
std::vector<std::filesystem::path> chromiumUserDataCacheURLs(const std::filesystem::path& userData, ScanAccess access);
// Chromium data folders one or two levels below `root`, level one first.
std::vector<std::filesystem::path> nestedChromiumStorageFolders(const std::filesystem::path& root, ScanAccess access);
// The cache folders inside one app's Application Support folder, in
// discovery order, each once.
std::vector<std::filesystem::path> applicationSupportCacheURLs(const std::filesystem::path& appRoot, ScanAccess access,
                                                               bool linuxLayout = false);

// Path tests over the components of a candidate below a root. They probe
// as under full access.
bool isChromiumUserDataCachePath(const std::vector<std::string>& components, const std::filesystem::path& userData);
bool isNestedChromiumStorageCachePath(const std::vector<std::string>& components, const std::filesystem::path& appRoot);
bool isApplicationSupportCachePath(const std::vector<std::string>& components, const std::filesystem::path& appRoot,
                                   bool linuxLayout = false);

}  // namespace vantorel::CacheDiscoveryPaths
