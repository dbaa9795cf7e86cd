#include "Platform/AppBundles.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>

#include <plist/plist.h>

#include "Platform/AppBundleReach.h"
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

}  // namespace

std::optional<nlohmann::json> readPropertyList(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error || size == 0 || size > maximumPropertyListBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parsePropertyList(bytes);
}

std::optional<nlohmann::json> parsePropertyList(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > maximumPropertyListBytes) return std::nullopt;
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
    auto found = AppRegistry::applicationURLs(identifier);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

}  // namespace vantorel::AppBundles

namespace vantorel::AppRegistry {
namespace {

namespace fs = std::filesystem;

std::mutex listerLock;
BundleLister installedLister;

}  // namespace

void setBundleLister(BundleLister lister) {
    std::lock_guard guard(listerLock);
    installedLister = std::move(lister);
}

std::vector<fs::path> defaultBundles() {
    const auto& roots = PlatformRoots::current();
    std::vector<fs::path> bundles;
    std::set<std::string> seen;
    for (const auto& root : {roots.applications, roots.home / "Applications", roots.system / "Applications",
                             roots.system / "Cryptexes/App/System/Applications"}) {
        for (auto& bundle : AppBundleReach::appBundleURLs(root).value_or(std::vector<fs::path>{}))
            if (seen.insert(bundle.lexically_normal().string()).second) bundles.push_back(std::move(bundle));
    }
    return bundles;
}

Index::Index() {
    BundleLister lister;
    {
        std::lock_guard guard(listerLock);
        lister = installedLister;
    }
    *this = Index(lister ? lister() : defaultBundles());
}

Index::Index(std::vector<fs::path> bundles) : bundles_(std::move(bundles)) {
    facts_.reserve(bundles_.size());
    for (const auto& bundle : bundles_)
        facts_.push_back({AppBundles::bundleIdentifier(bundle), declaredURLSchemes(bundle)});
}

std::vector<fs::path> Index::applicationURLs(const std::string& bundleIdentifier) const {
    std::vector<fs::path> matching;
    if (bundleIdentifier.empty()) return matching;
    for (size_t i = 0; i < bundles_.size(); ++i)
        if (facts_[i].identifier && equalIgnoringCase(*facts_[i].identifier, bundleIdentifier))
            matching.push_back(bundles_[i]);
    return matching;
}

std::vector<fs::path> Index::applicationsToOpen(const std::string& scheme) const {
    std::vector<fs::path> handlers;
    for (size_t i = 0; i < bundles_.size(); ++i) {
        const auto& schemes = facts_[i].schemes;
        if (std::find(schemes.begin(), schemes.end(), scheme) != schemes.end()) handlers.push_back(bundles_[i]);
    }
    return handlers;
}

std::set<std::string> Index::lowerCaseIdentifiers() const {
    std::set<std::string> identifiers;
    for (const auto& facts : facts_)
        if (facts.identifier) identifiers.insert(lowercased(*facts.identifier));
    return identifiers;
}

std::vector<fs::path> installedApplications() {
    return Index().applications();
}

std::vector<fs::path> applicationURLs(const std::string& bundleIdentifier) {
    return Index().applicationURLs(bundleIdentifier);
}

std::vector<fs::path> applicationsToOpen(const std::string& scheme) {
    return Index().applicationsToOpen(scheme);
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

}  // namespace vantorel::AppRegistry
