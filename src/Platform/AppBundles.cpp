#include "Platform/AppBundles.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Platform/AppBundleReach.h"
#include "Platform/PlatformRoots.h"
#include "Platform/PropertyList.h"
#include "Platform/AsciiCase.h"

namespace vantorel::AppBundles {
namespace {

namespace fs = std::filesystem;

// Info.plist files are small; a huge file is not one and is not read.
constexpr std::uintmax_t maximumPropertyListBytes = 16u * 1024u * 1024u;

nlohmann::json toJson(const PlistValue& value) {
    struct Visitor {
        nlohmann::json operator()(const PlistValue::Null&) const { return nullptr; }
        nlohmann::json operator()(bool flag) const { return flag; }
        // Integers keep the unsigned form they have always had here.
        nlohmann::json operator()(std::int64_t number) const { return static_cast<std::uint64_t>(number); }
        nlohmann::json operator()(double number) const { return number; }
        nlohmann::json operator()(const std::string& text) const { return text; }
        nlohmann::json operator()(const PlistValue::Data&) const { return nullptr; }
        nlohmann::json operator()(const Date& date) const {
            const std::time_t unix = std::chrono::system_clock::to_time_t(date);
            std::tm utc{};
            gmtime_r(&unix, &utc);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
            return std::string(text);
        }
        nlohmann::json operator()(const PlistValue::Uid&) const { return nullptr; }
        nlohmann::json operator()(const PlistValue::Array& items) const {
            nlohmann::json array = nlohmann::json::array();
            for (const auto& item : items)
                if (!item.data()) array.push_back(toJson(item));
            return array;
        }
        nlohmann::json operator()(const PlistValue::Dictionary& entries) const {
            nlohmann::json object = nlohmann::json::object();
            for (const auto& [key, item] : entries)
                if (!item.data()) object[key] = toJson(item);
            return object;
        }
    };
    return std::visit(Visitor{}, value.storage());
}

}  // namespace

std::optional<nlohmann::json> readPropertyList(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error || size == 0 || size > maximumPropertyListBytes) return std::nullopt;
    const auto root = PropertyList::read(file);
    if (!root) return std::nullopt;
    return toJson(*root);
}

std::optional<nlohmann::json> parsePropertyList(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > maximumPropertyListBytes) return std::nullopt;
    const auto root = PropertyList::parse(bytes);
    if (!root) return std::nullopt;
    return toJson(*root);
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

namespace vantorel::DesktopEntries {
namespace {

namespace fs = std::filesystem;

// The session's language as desktop entries spell their keys: "fr_FR", "fr".
std::vector<std::string> desktopEntryLocaleKeys() {
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) {
            locale = value;
            break;
        }
    if (const auto dot = locale.find_first_of(".@"); dot != std::string::npos) locale.erase(dot);
    std::vector<std::string> keys;
    if (locale.empty() || locale == "C" || locale == "POSIX") return keys;
    keys.push_back(locale);
    if (const auto underscore = locale.find('_'); underscore != std::string::npos)
        keys.push_back(locale.substr(0, underscore));
    return keys;
}

std::string trimmedDesktopEntryText(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) text.pop_back();
    const auto start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

}  // namespace

bool Entry::declares(std::string_view mimeType) const {
    return std::find(mimeTypes.begin(), mimeTypes.end(), mimeType) != mimeTypes.end();
}

std::optional<Entry> read(const fs::path& file, std::string id) {
    std::ifstream stream(file);
    if (!stream) return std::nullopt;
    std::map<std::string, std::string> values;
    bool inMainGroup = false;
    for (std::string line; std::getline(stream, line);) {
        line = trimmedDesktopEntryText(std::move(line));
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        values.emplace(trimmedDesktopEntryText(line.substr(0, equals)),
                       trimmedDesktopEntryText(line.substr(equals + 1)));
    }
    const auto value = [&values](const std::string& key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    if (value("Type") != "Application" || value("Hidden") == "true" || value("NoDisplay") == "true")
        return std::nullopt;
    Entry entry{std::move(id), file, value("Name"), {}};
    for (const auto& locale : desktopEntryLocaleKeys())
        if (auto localized = value("Name[" + locale + "]"); !localized.empty()) {
            entry.name = std::move(localized);
            break;
        }
    const auto mimeTypes = value("MimeType");
    for (size_t start = 0; start < mimeTypes.size();) {
        auto end = mimeTypes.find(';', start);
        if (end == std::string::npos) end = mimeTypes.size();
        if (end > start) entry.mimeTypes.push_back(mimeTypes.substr(start, end - start));
        start = end + 1;
    }
    if (entry.name.empty()) return std::nullopt;
    return entry;
}

std::vector<Entry> installed(const fs::path& dataHome, const std::vector<fs::path>& dataDirs) {
    std::vector<fs::path> folders{dataHome / "applications"};
    for (const auto& folder : dataDirs) folders.push_back(folder / "applications");
    std::set<std::string> seen;
    std::vector<Entry> entries;
    for (const auto& folder : folders) {
        std::error_code error;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".desktop") files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            // A file id is the path below "applications" with "/" as "-".
            auto id = file.lexically_relative(folder).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            // The first folder that has the id decides, even when it hides it.
            if (!seen.insert(id).second) continue;
            if (auto entry = read(file, id)) entries.push_back(std::move(*entry));
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    return entries;
}

}  // namespace vantorel::DesktopEntries
