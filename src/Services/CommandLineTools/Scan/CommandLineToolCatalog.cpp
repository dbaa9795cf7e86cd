/*
 * Turns the JSON table of tool folders into a checked catalog, all rows or none. shared loads it
 * once through loadResource, which hands the bytes to parse; parse decodes every row before
 * validate sees them, and validate applies checkRow row by row, then compares the folders with
 * each other. The checks work on paths as written, with their "~/", and url turns such a path into
 * one below a given home. The first problem found ends the work and is the one reported.
 */
#include "Services/CommandLineTools/Scan/CommandLineToolCatalog.h"

#include <nlohmann/json.hpp>

#include "Platform/Resources.h"
#include "Services/CommandLineTools/Scan/CommandLineToolScanPolicy.h"
#include "Services/CommandLineTools/TextLines.h"
#include "Utilities/PathContainment.h"

namespace vantorel {
namespace {

using Kind = CommandLineToolCatalog::ValidationError::Kind;
using ValidationError = CommandLineToolCatalog::ValidationError;

constexpr std::string_view localBin = "~/.local/bin/";

// Throws when the key is missing, its value is not an array or an item is not a string; parse
// catches these and returns the message.
std::vector<std::string> strings(const nlohmann::json& value, const char* key) {
    const auto& list = value.at(key);
    if (!list.is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not an array");
    std::vector<std::string> texts;
    for (const auto& item : list) texts.push_back(item.get<std::string>());
    return texts;
}

// Symmetric, because removing an outer folder takes the inner one along, whichever of the two is
// which.
bool overlaps(const std::string& a, const std::string& b) {
    return a == b || PathContainment::isInside(a, b) || PathContainment::isInside(b, a);
}

// Accepts a single name directly in the folder: "~/.local/bin/foo" passes, while
// "~/.local/bin/a/foo" and "~/.local/bin/.." do not.
bool isShimInLocalBin(const std::string& shim) {
    if (!shim.starts_with(localBin)) return false;
    const std::string name = shim.substr(localBin.size());
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// The order matters. The hidden-folder test comes before substr(2), which drops the "~/" to match
// the spelling in sharedFolders, and a folder joins seen only after it has proved unique. validate
// reads seen again for its nesting test.
std::optional<ValidationError> checkRow(const CommandLineToolCatalog::Entry& row, std::vector<std::string>& seen,
                                        const std::vector<std::string>& appFolders) {
    if (TextLines::trimmedHorizontalSpace(row.name).empty()) return ValidationError{Kind::emptyName, {}, {}};
    if (!AppDotFolderCatalog::isHiddenHomeFolder(row.folder))
        return ValidationError{Kind::notAHiddenHomePath, row.folder, {}};
    // Only an exact match is refused: "~/.local/share" fails, while "~/.local/share/foo" passes
    // this test.
    if (CommandLineToolScanPolicy::sharedFolders().contains(row.folder.substr(2)))
        return ValidationError{Kind::sharedFolder, row.folder, {}};
    if (std::find(seen.begin(), seen.end(), row.folder) != seen.end())
        return ValidationError{Kind::duplicateFolder, row.folder, {}};
    seen.push_back(row.folder);
    for (const auto& appFolder : appFolders)
        if (overlaps(row.folder, appFolder)) return ValidationError{Kind::overlapsAppCatalog, row.folder, {}};
    for (const auto& shim : row.shims)
        if (!isShimInLocalBin(shim)) return ValidationError{Kind::shimOutsideLocalBin, shim, {}};
    for (const auto& kept : row.kept) {
        if (!AppDotFolderCatalog::isHiddenHomeFolder(kept)) return ValidationError{Kind::notAHiddenHomePath, kept, {}};
        // A kept path must survive the removal, so it may neither lie in the tool's folder nor
        // contain it.
        if (overlaps(kept, row.folder)) return ValidationError{Kind::keptInsideFolder, kept, {}};
    }
    return std::nullopt;
}

}  // namespace

// The first call does the loading; callers arriving meanwhile on other threads wait for it, as the
// language guarantees for a local static.
const CommandLineToolCatalog& CommandLineToolCatalog::shared() {
    static const CommandLineToolCatalog catalog = loadResource();
    return catalog;
}

CommandLineToolCatalog CommandLineToolCatalog::loadResource() {
    const auto bytes = Resources::find("command-line-tools.json");
    if (!bytes) return {};
    auto parsed = parse(*bytes, AppDotFolderCatalog::shared());
    if (auto* catalog = std::get_if<CommandLineToolCatalog>(&parsed)) return std::move(*catalog);
    return {};
}

std::variant<CommandLineToolCatalog, ValidationError, std::string> CommandLineToolCatalog::parse(
    std::string_view bytes, const AppDotFolderCatalog& appCatalog) {
    std::vector<Entry> entries;
    try {
        const auto document = nlohmann::json::parse(bytes);
        const auto& tools = document.at("tools");
        if (!tools.is_array()) throw std::runtime_error("\"tools\" is not an array");
        for (const auto& row : tools)
            entries.push_back({row.at("name").get<std::string>(), row.at("folder").get<std::string>(),
                               strings(row, "shims"), strings(row, "kept")});
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    if (auto error = validate(entries, appCatalog)) return *error;
    return CommandLineToolCatalog(std::move(entries));
}

// The nesting pass needs the complete list of folders, since a child may stand before its parent
// in the table. With "~/.foo" and "~/.foo/bar", the error carries the first as its path and the
// second as its child.
std::optional<ValidationError> CommandLineToolCatalog::validate(const std::vector<Entry>& entries,
                                                                const AppDotFolderCatalog& appCatalog) {
    std::vector<std::string> appFolders;
    for (const auto& app : appCatalog.entries())
        appFolders.insert(appFolders.end(), app.folders.begin(), app.folders.end());
    std::vector<std::string> seen;
    for (const auto& row : entries)
        if (auto error = checkRow(row, seen, appFolders)) return error;
    // Nested tool folders would let one tool's removal take another's files.
    for (const auto& parent : seen)
        for (const auto& child : seen)
            if (PathContainment::isInside(child, parent)) return ValidationError{Kind::nested, parent, child};
    return std::nullopt;
}

std::optional<std::filesystem::path> CommandLineToolCatalog::url(const std::string& path,
                                                                 const std::filesystem::path& home) {
    return AppDotFolderCatalog::url(path, home);
}

}  // namespace vantorel
