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
std::optional<std::filesystem::path> urlForBundleIdentifier(const std::string& identifier,
                                                            const std::vector<std::filesystem::path>& folders);

}  // namespace vantorel::AppBundles

// The applications installed in the search folders, as the platform's
// application registry would list them: whichever bundle is found, not only
// the first with an identifier.
namespace vantorel::AppRegistry {

// Every application bundle in AppBundles::searchFolders(), folder by folder,
// each folder's bundles and then those of its plain subfolders (one level),
// in name order.
std::vector<std::filesystem::path> installedApplications();

// Every installed copy of the application with that identifier (letter case
// ignored), in the order above.
std::vector<std::filesystem::path> applicationURLs(const std::string& bundleIdentifier);

// The URL schemes a bundle declares in its Info.plist: every string of each
// CFBundleURLSchemes array of its CFBundleURLTypes (ill-typed values skipped).
std::vector<std::string> declaredURLSchemes(const std::filesystem::path& bundle);

// The applications that can open URLs of the scheme (exact, case-sensitive),
// in the order above.
std::vector<std::filesystem::path> applicationsToOpen(const std::string& scheme);

}  // namespace vantorel::AppRegistry
