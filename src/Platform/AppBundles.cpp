/*
 * Turns property lists into JSON and builds on that an index of the installed applications. An
 * Index takes its bundle paths from the installed lister, or from a walk of the default
 * application folders when there is none, then reads each bundle's Info.plist for its identifier
 * and URL schemes. Later queries scan those facts in memory, so an Index doesn't see applications
 * added after it was built. The free lookup functions build a new Index on each call. The lister
 * is the one piece of shared state, guarded by a mutex.
 */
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

// Recurses through the containers, with one overload for each kind of value. Integers go through
// an unsigned cast, so a stored -1 comes out as 18446744073709551615. Data inside a container is
// dropped by that container; only data at the very top becomes null.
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
            // The calendar fields are taken in UTC to match the literal Z in the format. With a
            // four-digit year the text is 20 characters, which fits the buffer with its
            // terminator.
            std::tm utc{};
            gmtime_r(&unix, &utc);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
            return std::string(text);
        }
        nlohmann::json operator()(const PlistValue::Uid&) const { return nullptr; }
        nlohmann::json operator()(const PlistValue::Array& items) const {
            // Dropped data leaves no gap, so later items move up: text, data, text becomes an
            // array of two, and indexes may differ from the file's.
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
    // The size is asked first so that an oversized file is turned away before any of it is loaded.
    // Exactly 16777216 bytes still passes; a missing file shows up here as an error.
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
    // A property list may have an array or a plain value at its root. Refusing those here lets
    // callers look up keys without checking the type again.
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
    // Each call lists the applications and reads their Info.plist files afresh. For many
    // identifiers, build one Index and query that.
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

// A later call replaces the earlier lister, and an empty one brings back the default folders.
// Indexes already built keep their listing.
void setBundleLister(BundleLister lister) {
    std::lock_guard guard(listerLock);
    installedLister = std::move(lister);
}

std::vector<fs::path> defaultBundles() {
    const auto& roots = PlatformRoots::current();
    std::vector<fs::path> bundles;
    // Paths are compared after lexical normalisation only. Links are not resolved, so one bundle
    // reached by two different real spellings is listed twice.
    std::set<std::string> seen;
    for (const auto& root : {roots.applications, roots.home / "Applications", roots.system / "Applications",
                             roots.system / "Cryptexes/App/System/Applications"}) {
        // A root that cannot be opened counts as an empty one, so a missing home Applications
        // folder does not stop the others from being listed.
        for (auto& bundle : AppBundleReach::appBundleURLs(root).value_or(std::vector<fs::path>{}))
            if (seen.insert(bundle.lexically_normal().string()).second) bundles.push_back(std::move(bundle));
    }
    return bundles;
}

Index::Index() {
    BundleLister lister;
    {
        // The lister is copied under the lock but called after it is released. It may walk whole
        // drives, and a lister that itself reached setBundleLister would otherwise deadlock.
        std::lock_guard guard(listerLock);
        lister = installedLister;
    }
    *this = Index(lister ? lister() : defaultBundles());
}

// Entry i of facts_ describes entry i of bundles_, and the queries rely on that pairing. A bundle
// with no readable Contents/Info.plist therefore still gets an entry, with no identifier and no
// schemes: it appears in applications() but matches no query.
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

// A bundle that declares the same scheme twice is still returned once, because the search stops at
// its first match.
std::vector<fs::path> Index::applicationsToOpen(const std::string& scheme) const {
    std::vector<fs::path> handlers;
    for (size_t i = 0; i < bundles_.size(); ++i) {
        const auto& schemes = facts_[i].schemes;
        if (std::find(schemes.begin(), schemes.end(), scheme) != schemes.end()) handlers.push_back(bundles_[i]);
    }
    return handlers;
}

// Copies of an application whose identifiers differ only in letter case merge into one element.
// Look names up in lower case, since the set itself compares exactly.
std::set<std::string> Index::lowerCaseIdentifiers() const {
    std::set<std::string> identifiers;
    for (const auto& facts : facts_)
        if (facts.identifier) identifiers.insert(lowercased(*facts.identifier));
    return identifiers;
}

std::vector<fs::path> installedApplications() {
    // The result has to be returned by value: applications() refers into the temporary Index,
    // which is gone once this statement ends.
    return Index().applications();
}

std::vector<fs::path> applicationURLs(const std::string& bundleIdentifier) {
    return Index().applicationURLs(bundleIdentifier);
}

std::vector<fs::path> applicationsToOpen(const std::string& scheme) {
    return Index().applicationsToOpen(scheme);
}

// Duplicates are kept, in file order. An ill-typed entry is skipped on its own, so one bad URL
// type does not hide the schemes of the next.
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
