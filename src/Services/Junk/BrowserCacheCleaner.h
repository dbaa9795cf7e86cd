#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// One installed browser with the cache folders that may be thrown away.
// A snapshot: cleaning checks every folder again against the disk.
struct BrowserCacheEntry {
    std::string id;                              // the bundle identifier
    std::string name;                            // shown for the browser
    std::filesystem::path application;           // its application bundle
    std::vector<std::filesystem::path> folders;  // may be empty

    bool operator==(const BrowserCacheEntry&) const = default;
};

// What a cleaning did. `moved` counts folders moved to the Trash; `failed`
// those refused at cleaning time plus those whose move failed. `bytes` is
// the total size of the moved folders, each measured right before it moved,
// absent as soon as one of them could not be measured, so the total never
// understates silently; `movedBytes` holds each moved folder's own figure
// (0 when it could not be measured), in the order of `movedFolders`. The
// lists name the folders of each outcome; a folder listed again after it was
// handled is skipped and counted nowhere.
struct BrowserCacheCleanReport {
    int moved = 0;
    int failed = 0;
    std::optional<int64_t> bytes = 0;
    std::vector<std::filesystem::path> movedFolders;
    std::vector<int64_t> movedBytes;
    std::vector<std::filesystem::path> refusedFolders;
    std::vector<std::filesystem::path> failedFolders;
    std::vector<std::filesystem::path> skippedFolders;

    bool operator==(const BrowserCacheCleanReport&) const = default;
};

// Finds the installed web browsers and their cache folders, and moves the
// chosen browsers' cache folders themselves to the Trash. It cleans apart
// from the junk scan and the file deleter, with its own tables and its own
// safety filter: only real folders below the home folder, with no symbolic
// link anywhere on their path, are listed or moved.
namespace BrowserCacheCleaner {

// Identifiers that count as browsers whatever URL schemes they declare.
const std::vector<std::string_view>& browserIDs();
// Identifier to the Chromium user-data folder below ~/Library/Application Support.
const std::map<std::string_view, std::string_view>& chromiumRoots();
// Identifier to the Gecko cache folder below ~/Library/Caches.
const std::map<std::string_view, std::string_view>& geckoCacheRoots();

// A letter or digit, then letters, digits, dots and hyphens.
bool isValidBundleIdentifier(std::string_view bundleID);

// The installed browsers (the known identifiers, then every other app that
// declares both "http" and "https"), one entry per identifier, sorted by
// name as the Finder sorts (case ignored, numbers by value).
std::vector<BrowserCacheEntry> installedBrowsers();

// The cache folders of one browser that pass the safety filter now.
std::vector<std::filesystem::path> folders(const std::string& bundleID, const std::filesystem::path& home);

// Moves the entries' folders to the Trash, each once, after checking it is
// still one of its browser's folders. Blocks; call it off the main thread.
BrowserCacheCleanReport clean(const std::vector<BrowserCacheEntry>& entries);

// Finder order of names: case ignored, runs of digits compared by value.
bool precedesInFinderOrder(std::string_view a, std::string_view b);

}  // namespace BrowserCacheCleaner

}  // namespace vantorel
