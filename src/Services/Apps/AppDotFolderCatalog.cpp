/*
 * Loads the catalog of hidden home folders kept by apps and finds the app a folder belongs to.
 * parse decodes the rows and passes them to validate, and one bad row refuses them all;
 * loadResource turns either kind of failure into an empty catalog, which shared keeps for the life
 * of the process. The rows hold "~/" texts, so lookups need the home folder from the caller. The
 * public constructor takes entries as given, without validating them.
 */
#include "Services/Apps/AppDotFolderCatalog.h"

#include <set>

#include <nlohmann/json.hpp>

#include "Platform/Resources.h"
#include "Services/Apps/OrphanLeftoverScanPolicy.h"
#include "Platform/AsciiCase.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace {

using Kind = AppDotFolderCatalog::ValidationError::Kind;

}  // namespace

bool AppDotFolderCatalog::isHiddenHomeFolder(const std::string& folder) {
    if (!folder.starts_with("~/.")) return false;
    std::vector<std::string> parts;
    // Starts after "~/" and cuts at each slash: "~/.config/foo" gives ".config" and "foo". A
    // trailing slash leaves an empty last part and is refused.
    size_t start = 2;
    for (;;) {
        const auto end = folder.find('/', start);
        parts.push_back(folder.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts.front().size() < 2) return false;
    for (const auto& part : parts)
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

namespace {

// An item that is not text makes get throw, which parse reports as its message.
std::vector<std::string> stringArray(const nlohmann::json& value) {
    if (!value.is_array()) throw std::runtime_error("\"folders\" is not an array");
    std::vector<std::string> texts;
    for (const auto& item : value) texts.push_back(item.get<std::string>());
    return texts;
}

}  // namespace

const AppDotFolderCatalog& AppDotFolderCatalog::shared() {
    // Made at the first call, and thread-safe as a function-local static. An empty result is kept
    // too, so a failed load is not tried again.
    static const AppDotFolderCatalog catalog = loadResource();
    return catalog;
}

AppDotFolderCatalog AppDotFolderCatalog::loadResource() {
    const auto bytes = Resources::find("app-dot-folders.json");
    if (!bytes) return {};
    auto parsed = parse(*bytes);
    if (auto* catalog = std::get_if<AppDotFolderCatalog>(&parsed)) return std::move(*catalog);
    return {};
}

std::variant<AppDotFolderCatalog, AppDotFolderCatalog::ValidationError, std::string> AppDotFolderCatalog::parse(
    std::string_view bytes) {
    std::vector<Entry> entries;
    try {
        const auto document = nlohmann::json::parse(bytes);
        // at throws when a key is missing, so an incomplete row fails the whole file instead of
        // being dropped.
        const auto& apps = document.at("apps");
        if (!apps.is_array()) throw std::runtime_error("\"apps\" is not an array");
        for (const auto& item : apps)
            entries.push_back({item.at("bundle_id").get<std::string>(), item.at("display_name").get<std::string>(),
                               stringArray(item.at("folders"))});
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    if (auto error = validate(entries)) return *error;
    return AppDotFolderCatalog(std::move(entries));
}

// Stops at the first problem. The folder set spans all entries, so the same folder listed under
// two apps is refused just like one listed twice under one app.
std::optional<AppDotFolderCatalog::ValidationError> AppDotFolderCatalog::validate(const std::vector<Entry>& entries) {
    std::vector<std::string> remembered;
    std::set<std::string> seen;
    for (const auto& entry : entries) {
        if (!OrphanLeftoverScanPolicy::looksLikeBundleID(entry.bundleID))
            return ValidationError{Kind::badBundleID, entry.bundleID, {}};
        // Lowercased first, so that the identifier's capitals make no difference.
        if (OrphanLeftoverScanPolicy::isAppleIdentifier(lowercased(entry.bundleID)))
            return ValidationError{Kind::appleBundleID, entry.bundleID, {}};
        for (const auto& folder : entry.folders) {
            if (!isHiddenHomeFolder(folder)) return ValidationError{Kind::notAHiddenHomeFolder, folder, {}};
            if (!seen.insert(folder).second) return ValidationError{Kind::duplicateFolder, folder, {}};
            remembered.push_back(folder);
        }
    }
    // Compares each folder with all the others, so it has to wait until they are all gathered. The
    // added slash makes "~/.a" the parent of "~/.a/b" but not of "~/.ab", and keeps a folder from
    // matching itself.
    for (const auto& parent : remembered)
        for (const auto& child : remembered) {
            const std::string prefix = parent.ends_with('/') ? parent : parent + "/";
            if (child.starts_with(prefix)) return ValidationError{Kind::sharedParent, parent, child};
        }
    return std::nullopt;
}

std::optional<std::filesystem::path> AppDotFolderCatalog::url(const std::string& folder,
                                                              const std::filesystem::path& home) {
    // A bare "~/" gives none, since it would stand for the home folder itself. Whether the folder
    // is hidden is not checked here.
    if (!folder.starts_with("~/") || folder.size() <= 2) return std::nullopt;
    return home / folder.substr(2);
}

// Both sides are standardized before they are compared. A folder inside a listed one does not
// match. The pointer leads into this catalog's own entries, so it must not outlive the catalog.
const AppDotFolderCatalog::Entry* AppDotFolderCatalog::entry(const std::filesystem::path& folder,
                                                             const std::filesystem::path& home) const {
    const std::string wanted = standardizedPath(folder);
    for (const auto& candidate : entries_)
        for (const auto& listed : candidate.folders)
            if (const auto resolved = url(listed, home); resolved && standardizedPath(*resolved) == wanted)
                return &candidate;
    return nullptr;
}

}  // namespace vantorel
