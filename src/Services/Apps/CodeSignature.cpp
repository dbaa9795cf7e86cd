/*
 * Turns the signature record stored with a bundle or program into an identity. CodeSignature::read
 * finds the record through recordFile, parses it, and passes its entitlements to
 * appGroupsFromEntitlements. Its callers can tell unsigned code, which gives an empty signature,
 * from code whose record exists but cannot be used, which gives none.
 */
#include "Services/Apps/CodeSignature.h"

#include <sys/stat.h>

#include "Platform/AtomicFile.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

bool isFolder(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

fs::path CodeSignature::recordFile(const fs::path& url) {
    // The suffix is added to the full file name, so "/opt/tool.bin" gives
    // "/opt/tool.bin.signature.json". A path that does not exist takes this branch too.
    if (!isFolder(url)) return fs::path(url.native() + ".signature.json");
    if (isFolder(url / "Contents")) return url / "Contents/_CodeSignature/signature.json";
    return url / "_CodeSignature/signature.json";
}

std::optional<CodeSignature> CodeSignature::read(const fs::path& url) {
    struct stat status {};
    if (url.empty() || ::stat(url.c_str(), &status) != 0) return std::nullopt;
    const fs::path record = recordFile(url);
    struct stat recordStatus {};
    // Because lstat does not follow links, a record that is a link leading nowhere still counts as
    // present and is not mistaken for unsigned code.
    if (::lstat(record.c_str(), &recordStatus) != 0) return CodeSignature{};
    const auto bytes = AtomicFile::read(record);
    if (!bytes) return std::nullopt;
    // Exceptions are switched off, so malformed text yields a discarded value, which the object
    // test then rejects.
    const auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    CodeSignature signature;
    // A field of the wrong type counts as absent and does not spoil the rest of the record.
    signature.identifier = text(json, "identifier");
    signature.teamID = text(json, "teamID");
    const auto entitlements = json.find("entitlements");
    if (entitlements != json.end() && entitlements->is_object())
        signature.appGroups = appGroupsFromEntitlements(*entitlements);
    return signature;
}

std::vector<std::string> CodeSignature::appGroupsFromEntitlements(const nlohmann::json& entitlements) {
    std::vector<std::string> groups;
    if (!entitlements.is_object()) return groups;
    for (const char* key :
         {"com.apple.security.application-groups", "com.apple.private.security.restricted-application-groups"}) {
        const auto value = entitlements.find(key);
        if (value == entitlements.end()) continue;
        if (value->is_string()) {
            // A list counts only when each of its items is text: ["a", 1] adds nothing, not even
            // "a".
            groups.push_back(value->get<std::string>());
        } else if (value->is_array() &&
                   std::all_of(value->begin(), value->end(), [](const auto& item) { return item.is_string(); })) {
            for (const auto& item : *value) groups.push_back(item.get<std::string>());
        }
    }
    return groups;
}

}  // namespace vantorel
