#include "Platform/AppBundles.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>

#include <plist/plist.h>

#include "Platform/PlatformRoots.h"
#include "Utilities/AsciiCase.h"

namespace vantorel::AppBundles {
namespace {

namespace fs = std::filesystem;

// Info.plist files are small; a huge file is not one and is not read.
constexpr std::uintmax_t maximumPropertyListBytes = 16u * 1024u * 1024u;

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

nlohmann::json toJson(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        nlohmann::json object = nlohmann::json::object();
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            if (!key) break;
            if (plist_get_node_type(value) != PLIST_DATA) object[key] = toJson(value);
            std::free(key);
        }
        std::free(iterator);
        return object;
    }
    case PLIST_ARRAY: {
        nlohmann::json array = nlohmann::json::array();
        for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i) {
            plist_t item = plist_array_get_item(node, i);
            if (plist_get_node_type(item) != PLIST_DATA) array.push_back(toJson(item));
        }
        return array;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return text ? std::string(text, length) : std::string();
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return value;
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_DATE: {
        int32_t seconds = 0, micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        // Property-list dates count from 2001-01-01T00:00:00Z.
        const std::time_t unix = static_cast<std::time_t>(seconds) + 978307200;
        std::tm utc{};
        gmtime_r(&unix, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        return std::string(text);
    }
    default:
        return nullptr;
    }
}

bool isAppBundleName(const fs::path& entry) {
    std::string name = entry.filename().string();
    if (name.size() <= 4) return false;
    std::string tail = name.substr(name.size() - 4);
    return equalIgnoringCase(tail, ".app");
}

bool isPlainFolder(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_directory(error) && !entry.is_symlink(error) && !entry.path().filename().string().starts_with(".");
}

// Entries of one folder in name order, so the answer never depends on the
// order the file system lists them in.
std::vector<fs::directory_entry> sortedEntries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return entries;
}

bool matches(const fs::path& bundle, const std::string& identifier) {
    auto found = bundleIdentifier(bundle);
    return found && equalIgnoringCase(*found, identifier);
}

}  // namespace

std::vector<fs::path> searchFolders() {
    const auto& roots = PlatformRoots::current();
    return {roots.applications, roots.applications / "Utilities", roots.home / "Applications",
            roots.system / "Applications", roots.system / "Applications/Utilities"};
}

std::optional<nlohmann::json> readPropertyList(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error || size == 0 || size > maximumPropertyListBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    PlistHandle owner(root);
    return toJson(root);
}

std::optional<nlohmann::json> infoDictionary(const fs::path& bundle) {
    auto info = readPropertyList(bundle / "Contents" / "Info.plist");
    if (!info || !info->is_object()) return std::nullopt;
    return info;
}

std::optional<std::string> bundleIdentifier(const fs::path& bundle) {
    auto info = infoDictionary(bundle);
    if (!info) return std::nullopt;
    auto found = info->find("CFBundleIdentifier");
    if (found == info->end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<fs::path> urlForBundleIdentifier(const std::string& identifier) {
    return urlForBundleIdentifier(identifier, searchFolders());
}

std::optional<fs::path> urlForBundleIdentifier(const std::string& identifier, const std::vector<fs::path>& folders) {
    if (identifier.empty()) return std::nullopt;
    for (const auto& folder : folders) {
        std::vector<fs::path> vendorFolders;
        for (const auto& entry : sortedEntries(folder)) {
            if (isAppBundleName(entry.path())) {
                if (matches(entry.path(), identifier)) return entry.path();
            } else if (isPlainFolder(entry)) {
                vendorFolders.push_back(entry.path());
            }
        }
        for (const auto& vendor : vendorFolders)
            for (const auto& entry : sortedEntries(vendor))
                if (isAppBundleName(entry.path()) && matches(entry.path(), identifier)) return entry.path();
    }
    return std::nullopt;
}

}  // namespace vantorel::AppBundles

namespace vantorel::AppRegistry {

namespace fs = std::filesystem;

std::vector<fs::path> installedApplications() {
    std::vector<fs::path> bundles;
    for (const auto& folder : AppBundles::searchFolders()) {
        std::vector<fs::path> vendorFolders;
        for (const auto& entry : AppBundles::sortedEntries(folder)) {
            if (AppBundles::isAppBundleName(entry.path()))
                bundles.push_back(entry.path());
            else if (AppBundles::isPlainFolder(entry))
                vendorFolders.push_back(entry.path());
        }
        for (const auto& vendor : vendorFolders)
            for (const auto& entry : AppBundles::sortedEntries(vendor))
                if (AppBundles::isAppBundleName(entry.path())) bundles.push_back(entry.path());
    }
    return bundles;
}

std::vector<fs::path> applicationURLs(const std::string& bundleIdentifier) {
    std::vector<fs::path> matching;
    if (bundleIdentifier.empty()) return matching;
    for (auto& bundle : installedApplications())
        if (AppBundles::matches(bundle, bundleIdentifier)) matching.push_back(std::move(bundle));
    return matching;
}

std::vector<std::string> declaredURLSchemes(const fs::path& bundle) {
    std::vector<std::string> schemes;
    const auto info = AppBundles::infoDictionary(bundle);
    if (!info) return schemes;
    const auto types = info->find("CFBundleURLTypes");
    if (types == info->end() || !types->is_array()) return schemes;
    for (const auto& type : *types) {
        if (!type.is_object()) continue;
        const auto names = type.find("CFBundleURLSchemes");
        if (names == type.end() || !names->is_array()) continue;
        for (const auto& name : *names)
            if (name.is_string()) schemes.push_back(name.get<std::string>());
    }
    return schemes;
}

std::vector<fs::path> applicationsToOpen(const std::string& scheme) {
    std::vector<fs::path> handlers;
    for (auto& bundle : installedApplications()) {
        const auto schemes = declaredURLSchemes(bundle);
        if (std::find(schemes.begin(), schemes.end(), scheme) != schemes.end()) handlers.push_back(std::move(bundle));
    }
    return handlers;
}

}  // namespace vantorel::AppRegistry
