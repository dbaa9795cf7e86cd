#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unordered_set>

#include "Services/Developer/DevScanner.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/FileIdentity.h"
#include "Utilities/StandardizedPath.h"
#include "Platform/AsciiCase.h"
#include "Utilities/TextFiles.h"

// Project discovery: the walk of the usual project folders and the markers
// that tell what kind of project a folder is.
namespace vantorel {

namespace fs = std::filesystem;

namespace {

using T = ProjectType;

// More entries than this and a folder is examined but not entered: it is a
// data folder, not a tree of projects.
constexpr std::size_t listingLimit = 2000;

constexpr const char* searchRootNames[] = {
    "Developer", "developer", "Development", "development", "Documents", "Desktop", "Downloads", "Projects",
    "projects",  "Code",      "code",        "Work",        "work",      "dev",     "Dev",       "src",
    "Src",       "repos",     "Repos",       "GitHub",      "github",    "GitLab",  "gitlab",    "Sites",
    "sites",     "workspace", "Workspace",   "coding",      "Coding",    "apps",    "Apps",
};

// The standard user folders of a home, Mac and freedesktop names alike.
constexpr const char* userFolderNames[] = {
    "Desktop", "Documents", "Downloads", "Pictures", "Music", "Videos", "Movies", "Public", "Templates",
};

// The folders the user's folder settings ("user-dirs.dirs") name, which a
// localised desktop gives names of its own ("Dokumente", "Bureau").
std::vector<fs::path> configuredUserFolders(const fs::path& home) {
    std::vector<fs::path> folders;
    const auto text = readFileBytes((home / ".config/user-dirs.dirs").string());
    if (!text) return folders;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        // XDG_DOCUMENTS_DIR="$HOME/Documents"
        const auto equals = line.find("_DIR=\"");
        if (!line.starts_with("XDG_") || equals == std::string::npos || !line.ends_with('"')) continue;
        const auto value = line.substr(equals + 6, line.size() - equals - 7);
        if (value.starts_with("$HOME/"))
            folders.push_back(home / value.substr(6));
        else if (value.starts_with("/"))
            folders.emplace_back(value);
    }
    return folders;
}

struct MarkerRow {
    ProjectType type;
    std::vector<std::string> markers;
};

// The single-list rows, in the order they are tried.
const std::vector<MarkerRow>& markerRows() {
    static const std::vector<MarkerRow> rows{
        {T::node, {"package.json"}},       {T::rust, {"Cargo.toml"}},
        {T::flutter, {"pubspec.yaml"}},    {T::python, {"requirements.txt", "pyproject.toml", "tox.ini"}},
        {T::elixir, {"mix.exs"}},          {T::swiftPackage, {"Package.swift"}},
        {T::maven, {"pom.xml"}},           {T::sbt, {"build.sbt"}},
        {T::composer, {"composer.json"}},  {T::bundler, {"Gemfile"}},
        {T::haskellStack, {"stack.yaml"}}, {T::zig, {"build.zig"}},
        {T::ocamlDune, {"dune-project"}},  {T::cmake, {"CMakeLists.txt"}},
        {T::godot, {"project.godot"}},     {T::unity, {"ProjectSettings/ProjectVersion.txt"}},
    };
    return rows;
}

const std::map<std::string, ProjectType, std::less<>>& typesByExtension() {
    static const std::map<std::string, ProjectType, std::less<>> types{
        {"csproj", T::dotnet},      {"fsproj", T::dotnet}, {"vbproj", T::dotnet},   {"sln", T::dotnet},
        {"cabal", T::haskellCabal}, {"tf", T::terraform},  {"uproject", T::unreal},
    };
    return types;
}

// The immediate entries of a folder, hidden ones included; none when it
// cannot be listed.
std::optional<std::vector<DevScanner::ListingEntry>> listing(const fs::path& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return std::nullopt;
    const int descriptor = ::dirfd(directory);
    std::vector<DevScanner::ListingEntry> entries;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        DevScanner::ListingEntry item{std::string(name), false, false, true};
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                item.valuesRead = false;
            else
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        item.isDirectory = type == DT_DIR;
        item.isSymbolicLink = type == DT_LNK;
        entries.push_back(std::move(item));
    }
    ::closedir(directory);
    return entries;
}

bool shouldSkipDescending(const std::string& name) {
    return ProjectArtifactCatalog::artifactFolderNames().contains(name) || name == "DerivedData" || name == "android" ||
           name == "ios";
}

bool shouldWalk(const fs::path& root, int limit, std::map<FileIdentity, int>& walkedDepths) {
    const auto identity = FileIdentity::of(root.string());
    if (!identity) return true;
    const auto found = walkedDepths.find(*identity);
    if (found != walkedDepths.end() && found->second >= limit) return false;
    walkedDepths[*identity] = limit;
    return true;
}

struct Walk {
    int maxDepth = 0;
    std::vector<std::string> protectedRoots;
    DevScanner::NonProjectFolders nonProjectFolders;
    const DevScanner::DirectoryCallback& onDirectory;
    std::stop_token stop;
    long directoriesWalked = 0;
    std::vector<DevScanner::ProjectCandidate> candidates;

    void walk(const fs::path& folder, const std::optional<std::string>& realPath, int depth) {
        if (depth > maxDepth || stop.stop_requested()) return;
        ++directoriesWalked;
        if (onDirectory) onDirectory(folder);
        const auto entries = listing(folder);
        auto types = DevScanner::projectTypes(folder, entries);
        if (!types.empty() && !nonProjectFolders.contains(folder)) candidates.push_back({folder, std::move(types)});
        if (depth >= maxDepth || !entries || entries->size() > listingLimit) return;
        for (const auto& entry : *entries) {
            if (entry.name.starts_with(".") || shouldSkipDescending(entry.name)) continue;
            std::optional<std::string> childReal;
            if (realPath) {
                childReal = *realPath + "/" + entry.name;
                if (ProtectedLocations::isPath(*childReal, protectedRoots)) continue;
            }
            if (!entry.valuesRead || entry.isSymbolicLink || !entry.isDirectory) continue;
            walk(folder / entry.name, childReal, depth + 1);
        }
    }
};

}  // namespace

std::vector<fs::path> DevScanner::projectSearchRoots(const fs::path& home) {
    std::vector<fs::path> roots{home};
    for (const auto* name : searchRootNames) roots.push_back(home / name);
    return roots;
}

DevScanner::RootsFound DevScanner::findProjectRoots(const std::vector<fs::path>& roots, const fs::path& home,
                                                    ScanAccess access, int maxDepth,
                                                    const DirectoryCallback& onDirectory, std::stop_token stop) {
    Walk walk{0, ProtectedLocations::resolvedRootPaths(home), NonProjectFolders(home), onDirectory, stop, 0, {}};
    std::map<FileIdentity, int> walkedDepths;
    const auto homePath = standardizedPath(home);
    for (const auto& root : roots) {
        if (stop.stop_requested()) break;
        std::optional<std::string> realPath;
        if (access == ScanAccess::limited) {
            realPath = ProtectedLocations::readablePath(root.string(), home);
            if (!realPath) continue;
        }
        std::error_code error;
        if (!fs::exists(root, error)) continue;
        const int limit = standardizedPath(root) == homePath ? 1 : maxDepth;
        if (!shouldWalk(root, limit, walkedDepths)) continue;
        walk.maxDepth = limit;
        walk.walk(root, realPath, 0);
    }
    auto candidates = firstOfEachProject(walk.candidates);
    std::stable_sort(candidates.begin(), candidates.end(), [](const ProjectCandidate& a, const ProjectCandidate& b) {
        return a.root.native().size() < b.root.native().size();
    });
    return {std::move(candidates), walk.directoriesWalked};
}

std::vector<ProjectType> DevScanner::projectTypes(const fs::path& folder,
                                                  const std::optional<std::vector<ListingEntry>>& entries) {
    std::optional<std::unordered_set<std::string>> names;
    if (entries) {
        names.emplace();
        for (const auto& entry : *entries) names->insert(lowercased(entry.name));
    }
    const auto exists = [&](const std::string& name) {
        if (names && !names->contains(lowercased(name.substr(0, name.find('/'))))) return false;
        std::error_code error;
        return fs::exists(folder / name, error);
    };
    const auto anyExists = [&](const std::vector<std::string>& markers) {
        return std::any_of(markers.begin(), markers.end(), exists);
    };

    std::set<ProjectType> types;
    for (const auto& row : markerRows())
        if (anyExists(row.markers)) types.insert(row.type);
    if (exists("ios/Podfile")) types.insert(T::xcode);
    if (anyExists({"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts", "android/build.gradle",
                   "android/build.gradle.kts"})) {
        types.insert(T::androidGradle);
        if (!anyExists({"android/build.gradle", "android/build.gradle.kts", "app/src/main/AndroidManifest.xml"}) &&
            anyExists({"build.gradle", "build.gradle.kts"}))
            types.insert(T::gradleJVM);
    }
    if (entries)
        for (const auto& entry : *entries) {
            if (entry.name.starts_with(".")) continue;
            if (entry.name.ends_with(".xcodeproj") || entry.name.ends_with(".xcworkspace")) types.insert(T::xcode);
            const auto dot = entry.name.rfind('.');
            if (dot == std::string::npos) continue;
            const auto found = typesByExtension().find(lowercased(entry.name.substr(dot + 1)));
            if (found != typesByExtension().end()) types.insert(found->second);
        }
    std::vector<ProjectType> sorted(types.begin(), types.end());
    std::sort(sorted.begin(), sorted.end(), [](T a, T b) { return rawValue(a) < rawValue(b); });
    return sorted;
}

DevScanner::NonProjectFolders::NonProjectFolders(const fs::path& home) {
    std::vector<fs::path> folders{home};
    for (const auto* name : userFolderNames) folders.push_back(home / name);
    for (auto& folder : configuredUserFolders(home)) folders.push_back(std::move(folder));
    for (const auto& folder : folders) {
        paths_.insert(standardizedPath(folder));
        // Also under another name: a link to the home, a case variant.
        if (const auto identity = FileIdentity::of(folder.string())) identities_.insert(*identity);
    }
}

bool DevScanner::NonProjectFolders::contains(const fs::path& folder) const {
    if (paths_.contains(standardizedPath(folder))) return true;
    const auto identity = FileIdentity::of(folder.string());
    return identity && identities_.contains(*identity);
}

std::vector<DevScanner::ProjectCandidate> DevScanner::firstOfEachProject(
    const std::vector<ProjectCandidate>& candidates) {
    std::set<std::string> seenPaths;
    std::set<FileIdentity> seenIdentities;
    std::vector<ProjectCandidate> kept;
    for (const auto& candidate : candidates) {
        if (!seenPaths.insert(candidate.root.string()).second) continue;
        const auto identity = FileIdentity::of(candidate.root.string());
        if (identity && !seenIdentities.insert(*identity).second) continue;
        kept.push_back(candidate);
    }
    return kept;
}

}  // namespace vantorel
