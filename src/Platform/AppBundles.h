#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/DesktopEntries.h"

namespace vantorel::AppBundles {

// A property list file (XML or binary) as JSON: dictionaries, arrays,
// strings, booleans, integers and reals keep their shape, dates become ISO
// 8601 text, data is dropped. None when the file is missing or unreadable.
std::optional<nlohmann::json> readPropertyList(const std::filesystem::path& file);
// The same for a property list already in memory (a tool's output).
std::optional<nlohmann::json> parsePropertyList(std::string_view bytes);

// The bundle's Contents/Info.plist as JSON (none when missing or unreadable).
std::optional<nlohmann::json> infoDictionary(const std::filesystem::path& bundle);
// The bundle's CFBundleIdentifier, when it has a non-empty one.
std::optional<std::string> bundleIdentifier(const std::filesystem::path& bundle);

// The first installed application bundle with that identifier, compared
// without regard to case as the system does, in the registry's order.
std::optional<std::filesystem::path> urlForBundleIdentifier(const std::string& identifier);

}  // namespace vantorel::AppBundles

// The applications installed on this machine, as the platform's application
// registry would list them: every bundle the bundle walk finds in the
// application folders and the system's application folders, in that order.
namespace vantorel::AppRegistry {

// Lists every installed application bundle once, in registry order.
using BundleLister = std::function<std::vector<std::filesystem::path>()>;

// The application installs the lister of its application folders (drives
// and added folders included) at start-up; until then, and in tests, the
// bundles of "/Applications", the home folder's "Applications" and the
// system's application folders are listed.
void setBundleLister(BundleLister lister);
std::vector<std::filesystem::path> defaultBundles();

// One listing of the installed applications, with their identifiers and
// URL schemes read once; build one per scan and ask it many times.
class Index {
public:
    Index();  // from the installed lister
    explicit Index(std::vector<std::filesystem::path> bundles);

    const std::vector<std::filesystem::path>& applications() const { return bundles_; }
    // Every copy with that identifier (letter case ignored), in order.
    std::vector<std::filesystem::path> applicationURLs(const std::string& bundleIdentifier) const;
    // The applications that open URLs of the scheme (exact), in order.
    std::vector<std::filesystem::path> applicationsToOpen(const std::string& scheme) const;
    // Every identifier the listed applications carry, lower case.
    std::set<std::string> lowerCaseIdentifiers() const;

private:
    struct Facts {
        std::optional<std::string> identifier;
        std::vector<std::string> schemes;
    };
    std::vector<std::filesystem::path> bundles_;
    std::vector<Facts> facts_;
};

// Each of these reads a fresh index.
std::vector<std::filesystem::path> installedApplications();
std::vector<std::filesystem::path> applicationURLs(const std::string& bundleIdentifier);
std::vector<std::filesystem::path> applicationsToOpen(const std::string& scheme);

// The URL schemes a bundle declares in its Info.plist: every string of each
// CFBundleURLSchemes array of its CFBundleURLTypes (ill-typed values skipped).
std::vector<std::string> declaredURLSchemes(const std::filesystem::path& bundle);

}  // namespace vantorel::AppRegistry
