/*
 * Finds editor storage folders whose recorded project no longer exists and repeats the same
 * judgement just before a deletion. For a scan, control runs from definitions through
 * orphanedEntries to isOrphaned, which gets the project from projectPath and ends in
 * isConfirmedMissing. refusesDeletion goes through isOrphaned too, so offering and deleting follow
 * one rule. No result is kept between calls: a project that has come back since the scan is
 * noticed. An answer that can't be obtained counts against removal.
 */
#include "Services/DevPolicies/EditorWorkspaceStoragePolicy.h"

#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "Platform/PlatformRoots.h"
#include "Services/DevPolicies/FileURLs.h"
#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/TextFiles.h"

namespace vantorel::EditorWorkspaceStoragePolicy {

namespace fs = std::filesystem;

namespace {

struct Editor {
    // Becomes the start of the label that definitions builds.
    const char* name;
    // Relative to the home folder, without a slash at either end, because callers put "/" in
    // front.
    const char* folder;
};
constexpr Editor editors[]{
    {"VS Code", "Library/Application Support/Code/User/workspaceStorage"},
    {"Cursor", "Library/Application Support/Cursor/User/workspaceStorage"},
};

// Where drives are mounted: the designed "/Volumes", or this machine's own.
std::optional<std::string> volumeFolder(const std::string& path) {
    // Both spellings are tried, since a workspace file may name a drive by either one.
    std::vector<std::string> mounts{"/Volumes"};
    if (const auto volumes = PlatformRoots::current().volumes; !volumes.empty())
        mounts.push_back(standardizedPath(volumes));
    for (const auto& mount : mounts) {
        if (!PathContainment::isInside(path, mount)) continue;
        const auto rest = std::string_view(path).substr(mount.size() + 1);
        const auto name = rest.substr(0, rest.find('/'));
        // An empty string means "below the mounts but no drive named", which isOrphaned treats as
        // unavailable; no value means the path is on no drive at all.
        if (name.empty()) return std::string();
        // "/Volumes/Disk/app/src" gives "/Volumes/Disk", the folder whose presence shows that the
        // drive is mounted.
        return mount + "/" + std::string(name);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> roots(const std::string& home) {
    std::vector<std::string> result;
    for (const auto& editor : editors) result.push_back(home + "/" + editor.folder);
    return result;
}

bool isEntryPath(const std::string& path, const std::string& home) {
    for (const auto& root : roots(home))
        if (PathContainment::isInside(path, root)) return OldToolVersionScanPolicy::onlyChild(path, root).has_value();
    // A path deeper than a direct child has already been answered with false inside the loop.
    return false;
}

std::optional<std::string> projectPath(const std::string& entry) {
    const auto text = readFileBytes(entry + "/workspace.json");
    if (!text) return std::nullopt;
    // With exceptions turned off, malformed text gives a discarded value, which fails the object
    // test below instead of throwing.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    auto named = json.find("folder");
    // "workspace" is consulted when "folder" is absent or is not a string.
    if (named == json.end() || !named->is_string()) named = json.find("workspace");
    if (named == json.end() || !named->is_string()) return std::nullopt;
    return FileURLs::localPath(named->get_ref<const std::string&>());
}

bool isConfirmedMissing(const std::string& path) {
    struct stat status {};
    // The link itself is examined, so a project path that is a dangling link still counts as
    // present.
    if (::lstat(path.c_str(), &status) == 0) return false;
    // Other errors, such as a denied permission, prove nothing about absence and give false.
    return errno == ENOENT || errno == ENOTDIR;
}

bool isOrphaned(const std::string& entry, ScanAccess access, const std::string&, const PrivacyRules& privacy) {
    const auto project = projectPath(entry);
    if (!project) return false;
    // A project on a drive that is not mounted is not gone.
    if (const auto volume = volumeFolder(*project)) {
        struct stat status {};
        // Anything less than full access leaves every project on a drive unjudged, even when the
        // drive is mounted.
        if (access != ScanAccess::full || volume->empty() || ::stat(volume->c_str(), &status) != 0) return false;
    }
    // Asked before the existence test, so that test never touches a project the rules close to
    // this scan.
    if (!privacy.readable(*project, access)) return false;
    return isConfirmedMissing(*project);
}

std::vector<fs::path> orphanedEntries(const std::string& root, ScanAccess access, const std::string& home,
                                      const PrivacyRules& privacy) {
    std::vector<fs::path> found;
    if (!privacy.readable(root, access)) return found;
    // A storage folder that can't be listed is handled like an empty one.
    for (const auto& name : OldToolVersionScanPolicy::listNames(root).value_or(std::vector<std::string>{})) {
        if (name.starts_with(".")) continue;
        const std::string entry = standardizedPath(root + "/" + name);
        std::error_code error;
        if (!fs::is_directory(entry, error) || error) continue;
        if (isOrphaned(entry, access, home, privacy)) found.emplace_back(entry);
    }
    return found;
}

std::vector<PolicyDefinition> definitions(const fs::path& home, ScanAccess access, const PrivacyRules& privacy) {
    const std::string homePath = standardizedPath(home);
    std::vector<PolicyDefinition> result;
    for (const auto& editor : editors) {
        auto entries = orphanedEntries(homePath + "/" + editor.folder, access, homePath, privacy);
        if (!entries.empty()) result.push_back({std::string(editor.name) + " Old Workspace Data", std::move(entries)});
    }
    return result;
}

bool refusesDeletion(const fs::path& url, const std::string& home, ScanAccess access, const PrivacyRules& privacy) {
    const std::string path = standardizedPath(url);
    // False here means only that this policy has no objection to a path that isn't its own.
    if (!isEntryPath(path, home)) return false;
    if (PathContainment::containsSymlinkComponent(path, home)) return true;
    return !isOrphaned(path, access, home, privacy);
}

}  // namespace vantorel::EditorWorkspaceStoragePolicy
