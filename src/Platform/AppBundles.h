#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantorel::AppBundles {

// Where installed applications are looked for, in order of preference: the
// applications root and its Utilities folder, the user's own Applications
// folder, and the system's applications, all from PlatformRoots::current().
std::vector<std::filesystem::path> searchFolders();

// A property list file (XML or binary) as JSON: dictionaries, arrays,
// strings, booleans, integers and reals keep their shape, dates become ISO
// 8601 text, data is dropped. None when the file is missing or unreadable.
std::optional<nlohmann::json> readPropertyList(const std::filesystem::path& file);

// The bundle's Contents/Info.plist as JSON (none when missing or unreadable).
std::optional<nlohmann::json> infoDictionary(const std::filesystem::path& bundle);
// The bundle's CFBundleIdentifier, when it has a non-empty one.
std::optional<std::string> bundleIdentifier(const std::filesystem::path& bundle);

// The application bundle (a folder ending in ".app") with that identifier,
// compared without regard to case, as the system does. The folders are
// searched in order, each through its entries and the entries of its plain
// subfolders (one level, for vendor folders); bundles are never entered.
std::optional<std::filesystem::path> urlForBundleIdentifier(const std::string& identifier);
std::optional<std::filesystem::path> urlForBundleIdentifier(
    const std::string& identifier, const std::vector<std::filesystem::path>& folders);

}  // namespace vantorel::AppBundles
