#include <algorithm>
#include <array>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unordered_set>

#include "Platform/Descriptor.h"
#include "Services/Developer/DevScanner.h"
#include "Services/Developer/ListedFolder.h"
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

constexpr std::string_view podfileMarker = "ios/Podfile";
constexpr std::string_view gradleMarkers[] = {"build.gradle",         "build.gradle.kts",
                                              "settings.gradle",      "settings.gradle.kts",
                                              "android/build.gradle", "android/build.gradle.kts"};
// With one of these a Gradle project is an Android app rather than a plain JVM one.
constexpr std::string_view androidAppMarkers[] = {"android/build.gradle", "android/build.gradle.kts",
                                                  "app/src/main/AndroidManifest.xml"};
constexpr std::string_view jvmBuildMarkers[] = {"build.gradle", "build.gradle.kts"};

// The first components of every marker, lower-cased: the only names of a
// listing that can mark a project.
const std::unordered_set<std::string>& markerFirstComponents() {
    static const auto names = [] {
        std::unordered_set<std::string> set;
        const auto add = [&](std::string_view marker) { set.insert(lowercased(marker.substr(0, marker.find('/')))); };
        for (const auto& row : markerRows())
            for (const auto& marker : row.markers) add(marker);
        add(podfileMarker);
        for (const auto marker : gradleMarkers) add(marker);
        for (const auto marker : androidAppMarkers) add(marker);
        return set;
    }();
    return names;
}

const std::map<std::string, ProjectType, std::less<>>& typesByExtension() {
    static const std::map<std::string, ProjectType, std::less<>> types{
        {"csproj", T::dotnet},      {"fsproj", T::dotnet}, {"vbproj", T::dotnet},   {"sln", T::dotnet},
        {"cabal", T::haskellCabal}, {"tf", T::terraform},  {"uproject", T::unreal},
    };
    return types;
}

// The immediate entries of an open folder, hidden ones included; none when
// it cannot be read. Read straight from the descriptor the walk opened the
// folder with, so a listing costs no look-up of the folder's path.
std::optional<std::vector<DevScanner::ListingEntry>> listing(int descriptor) {
    // On the heap, made on a thread's first walk, and reused for every folder.
    thread_local const auto buffer = std::make_unique_for_overwrite<std::array<char, 32 * 1024>>();
    std::vector<DevScanner::ListingEntry> entries;
    for (bool first = true;; first = false) {
        const auto length = ::getdents64(descriptor, buffer->data(), buffer->size());
        if (length < 0 && first) return std::nullopt;
        if (length <= 0) return entries;
        for (long offset = 0; offset < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer->data() + offset);
            offset += entry->d_reclen;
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
    }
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

// The folder's identity through the descriptor it is open with (no path
// look-up), else by its path.
std::optional<FileIdentity> identityOf(const Descriptor& folder, const std::string& path) {
    struct stat info {};
    if (folder.valid() && ::fstat(folder.get(), &info) == 0)
        return FileIdentity{static_cast<int32_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return FileIdentity::of(path);
}

std::vector<ProjectType> typesIn(const std::string& folder,
                                 const std::optional<std::vector<DevScanner::ListingEntry>>& entries,
                                 int folderDescriptor);

// Each folder is opened through its parent's descriptor, never through its
// whole path again, and asked about its identity only when it holds a
// project's markers: the walk costs about what listing the tree costs. Its
// path is carried as text, made a path object only for a project.
struct Walk {
    int maxDepth = 0;
    std::vector<std::string> protectedRoots;
    DevScanner::NonProjectFolders nonProjectFolders;
    const DevScanner::DirectoryCallback& onDirectory;
    std::stop_token stop;
    long directoriesWalked = 0;
    std::vector<DevScanner::ProjectCandidate> candidates;
    std::vector<std::optional<FileIdentity>> identities;  // of each candidate, in the same order

    void walkRoot(const fs::path& root, const std::optional<std::string>& realPath) {
        // The root is opened as given, through any link on its way.
        walk(root.native(), Descriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), realPath, 0);
    }

    void walk(const std::string& folder, const Descriptor& descriptor, const std::optional<std::string>& realPath,
              int depth) {
        if (depth > maxDepth || stop.stop_requested()) return;
        ++directoriesWalked;
        if (onDirectory) onDirectory(fs::path(folder));
        auto entries = descriptor.valid() ? listing(descriptor.get()) : std::nullopt;
        auto types = typesIn(folder, entries, descriptor.get());
        // A project's listing goes with it, for its artefacts to be looked up in.
        std::shared_ptr<const DevScanner::FolderSeen> seen;
        if (!types.empty()) {
            auto identity = identityOf(descriptor, folder);
            const bool standardized = isStandardizedAbsolutePath(folder);
            if (!nonProjectFolders.contains(standardized ? folder : standardizedPath(folder), identity)) {
                if (entries)
                    seen = std::make_shared<const DevScanner::FolderSeen>(
                        DevScanner::FolderSeen{identity, std::move(*entries)});
                candidates.push_back({fs::path(folder), std::move(types), seen});
                identities.push_back(identity);
            }
        }
        const auto* children = seen ? &seen->entries : entries ? &*entries : nullptr;
        if (depth >= maxDepth || !children || children->size() > listingLimit) return;
        for (const auto& entry : *children) {
            if (entry.name.starts_with(".") || shouldSkipDescending(entry.name)) continue;
            std::optional<std::string> childReal;
            if (realPath) {
                childReal = *realPath + "/" + entry.name;
                if (ProtectedLocations::isPath(*childReal, protectedRoots)) continue;
            }
            if (!entry.valuesRead || entry.isSymbolicLink || !entry.isDirectory) continue;
            // Not through a link: a folder swapped for one since it was listed is not entered.
            const Descriptor child(
                ::openat(descriptor.get(), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            std::string path = folder;
            if (!path.ends_with('/')) path += '/';
            path += entry.name;
            walk(path, child, childReal, depth + 1);
        }
    }
};

// The first candidate of each folder, by path and then by identity.
std::vector<DevScanner::ProjectCandidate> firstOfEach(std::vector<DevScanner::ProjectCandidate> candidates,
                                                      const std::vector<std::optional<FileIdentity>>& identities) {
    std::unordered_set<std::string> seenPaths;
    std::set<FileIdentity> seenIdentities;
    std::vector<DevScanner::ProjectCandidate> kept;
    kept.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!seenPaths.insert(candidates[i].root.native()).second) continue;
        if (identities[i] && !seenIdentities.insert(*identities[i]).second) continue;
        kept.push_back(std::move(candidates[i]));
    }
    return kept;
}

}  // namespace

std::vector<fs::path> DevScanner::projectSearchRoots(const fs::path& home) {
    std::vector<fs::path> roots{home};
    for (const auto* name : searchRootNames) roots.push_back(home / name);
    return roots;
}

DevScanner::RootsFound DevScanner::findProjectRoots(const std::vector<fs::path>& roots, const fs::path& home,
                                                    ScanAccess access, int maxDepth,
                                                    const DirectoryCallback& onDirectory, std::stop_token stop) {
    Walk walk{0, ProtectedLocations::resolvedRootPaths(home), NonProjectFolders(home), onDirectory, stop, 0, {}, {}};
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
        walk.walkRoot(root, realPath);
    }
    auto candidates = firstOfEach(std::move(walk.candidates), walk.identities);
    std::stable_sort(candidates.begin(), candidates.end(), [](const ProjectCandidate& a, const ProjectCandidate& b) {
        return a.root.native().size() < b.root.native().size();
    });
    return {std::move(candidates), walk.directoriesWalked};
}

std::vector<ProjectType> DevScanner::projectTypes(const fs::path& folder,
                                                  const std::optional<std::vector<ListingEntry>>& entries,
                                                  int folderDescriptor) {
    return typesIn(folder.native(), entries, folderDescriptor);
}

namespace {

std::vector<ProjectType> typesIn(const std::string& folder,
                                 const std::optional<std::vector<DevScanner::ListingEntry>>& entries,
                                 int folderDescriptor) {
    // Of a listing only the entries a marker may begin with count; most
    // folders have none, and are decided without a look-up. A marker listed
    // as a file or a folder needs none either.
    bool anyListed = false;
    if (entries) {
        thread_local std::string name;  // one buffer for every entry of the walk
        for (const auto& entry : *entries) {
            name.assign(entry.name);
            std::transform(name.begin(), name.end(), name.begin(), asciiLower);
            if (markerFirstComponents().contains(name)) {
                anyListed = true;
                break;
            }
        }
    }
    const ListedFolder listed(entries ? &*entries : nullptr);
    const auto exists = [&](std::string_view marker) {
        if (const auto known = listed.exists(marker)) return *known;
        const std::string relative(marker);
        struct stat info {};
        if (folderDescriptor >= 0) return ::fstatat(folderDescriptor, relative.c_str(), &info, 0) == 0;
        std::error_code error;
        return fs::exists(fs::path(folder) / relative, error);
    };
    const auto anyExists = [&](const auto& markers) {
        return std::any_of(std::begin(markers), std::end(markers), exists);
    };

    std::set<ProjectType> types;
    if (!entries || anyListed) {
        for (const auto& row : markerRows())
            if (anyExists(row.markers)) types.insert(row.type);
        if (exists(podfileMarker)) types.insert(T::xcode);
        if (anyExists(gradleMarkers)) {
            types.insert(T::androidGradle);
            if (!anyExists(androidAppMarkers) && anyExists(jvmBuildMarkers)) types.insert(T::gradleJVM);
        }
    }
    if (entries)
        for (const auto& entry : *entries) {
            if (entry.name.starts_with(".")) continue;
            if (entry.name.ends_with(".xcodeproj") || entry.name.ends_with(".xcworkspace")) types.insert(T::xcode);
            const auto dot = entry.name.rfind('.');
            if (dot == std::string::npos) continue;
            const auto found = typesByExtension().find(lowercased(std::string_view(entry.name).substr(dot + 1)));
            if (found != typesByExtension().end()) types.insert(found->second);
        }
    std::vector<ProjectType> sorted(types.begin(), types.end());
    std::sort(sorted.begin(), sorted.end(), [](T a, T b) { return rawValue(a) < rawValue(b); });
    return sorted;
}

}  // namespace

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
    return contains(standardizedPath(folder), FileIdentity::of(folder.string()));
}

bool DevScanner::NonProjectFolders::contains(const std::string& standardized,
                                             const std::optional<FileIdentity>& identity) const {
    return paths_.contains(standardized) || (identity && identities_.contains(*identity));
}

std::vector<DevScanner::ProjectCandidate> DevScanner::firstOfEachProject(
    const std::vector<ProjectCandidate>& candidates) {
    std::vector<std::optional<FileIdentity>> identities;
    identities.reserve(candidates.size());
    for (const auto& candidate : candidates) identities.push_back(FileIdentity::of(candidate.root.string()));
    return firstOfEach(candidates, identities);
}

}  // namespace vantorel
