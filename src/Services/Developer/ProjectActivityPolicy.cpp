/*
 * Judges from running processes, git files and modification dates whether a project is in use or
 * was worked on lately. isInUse compares the working directories of a LiveContext with the
 * project's spellings, then looks for git locks. The activity check tries the few known dates
 * first and walks the tree only when none is recent. Both reach git through gitDirectory, which
 * may find the repository of an enclosing folder. Dates are those of the items themselves, so the
 * target of a link is not consulted.
 */
#include "Services/Developer/ProjectActivityPolicy.h"

#include <algorithm>
#include <sys/stat.h>

#include "Services/DevPolicies/GitRepositoryFinder.h"
#include "Services/DevPolicies/ProcessWorkingDirectories.h"
#include "Services/DevPolicies/ProjectArtifactCatalog.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"
#include "Platform/AsciiCase.h"

namespace vantorel::ProjectActivityPolicy {
namespace {

namespace fs = std::filesystem;

// Paths relative to the git directory. A missing one has no date and so does not count as recent.
constexpr const char* gitWorkFiles[] = {"index", "HEAD", "logs/HEAD", "FETCH_HEAD", "ORIG_HEAD"};
// Their presence alone marks a project as in use; their age is not looked at.
constexpr const char* gitLockFiles[] = {"index.lock", "HEAD.lock"};

bool isReadable(const fs::path& path, const fs::path& home) {
    return ProtectedLocations::readablePath(path.string(), home).has_value();
}

// The spellings of a folder a process's working directory may use.
std::vector<std::string> pathSpellings(const fs::path& url, ScanAccess access, const fs::path& home) {
    std::vector<std::string> spellings{standardizedPath(url)};
    std::optional<std::string> second;
    if (access == ScanAccess::full)
        second = resolvedPath(url);
    else
        second = ProtectedLocations::readablePath(url.string(), home);
    // The standardized spelling is always there; the second is added only when it exists and
    // differs, as for a project reached through a link.
    if (second && *second != spellings.front()) spellings.push_back(*second);
    return spellings;
}

bool isRecent(const fs::path& url, Date since) {
    const auto date = modificationDate(url);
    // The comparison is strict: a date equal to the threshold is not recent.
    return date && *date > since;
}

Date lastModification(const struct stat& info) {
    return Date{std::chrono::duration_cast<Date::duration>(std::chrono::seconds{info.st_mtim.tv_sec} +
                                                           std::chrono::nanoseconds{info.st_mtim.tv_nsec})};
}

}  // namespace

LiveContext LiveContext::current() {
    const auto directories = ProcessWorkingDirectories::allDirectoriesIfReadable();
    // The false flag keeps the empty set from being read as nobody working anywhere; isInUse tests
    // it before the set.
    if (!directories) return {{}, false};
    return {*directories, true};
}

bool isInUse(const fs::path& projectRoot, const LiveContext& live, ScanAccess access, const fs::path& home) {
    // Without the process list nobody can tell whether someone works in
    // the project: it is not offered.
    if (!live.processListReadable) return true;
    auto spellings = pathSpellings(projectRoot, access, home);
    // Both sides are lower-cased, so a process in "/home/me/Code/App/src" is matched with a
    // project at "/home/me/code/app". On a file system that tells case apart this can only add
    // matches, which errs towards in use.
    for (auto& spelling : spellings) spelling = lowercased(spelling);
    for (const auto& directory : live.workingDirectories) {
        const auto lower = lowercased(directory);
        for (const auto& spelling : spellings)
            if (PathContainment::isSameOrInside(lower, spelling)) return true;
    }
    const auto gitDir = gitDirectory(projectRoot, access, home);
    if (!gitDir) return false;
    return std::any_of(std::begin(gitLockFiles), std::end(gitLockFiles),
                       [&](const char* name) { return modificationDate(*gitDir / name).has_value(); });
}

std::optional<fs::path> gitDirectory(const fs::path& projectRoot, ScanAccess access, const fs::path& home) {
    const auto homePath = standardizedPath(home);
    std::string folder = standardizedPath(projectRoot);
    // Climbs from the project towards the home folder and stops before it. For "code/app/web" in
    // the home with ".git" in "code/app", the second round finds it.
    while (PathContainment::isInside(folder, homePath)) {
        if (modificationDate(fs::path(folder) / ".git")) {
            // The nearest ".git" ends the search: if it cannot be read or resolved, no outer
            // repository is tried.
            if (access == ScanAccess::limited && !isReadable(fs::path(folder) / ".git", home)) return std::nullopt;
            const auto gitDir = GitRepositoryFinder::gitDirectory(folder);
            if (!gitDir) return std::nullopt;
            // Checked separately because ".git" can be a file that points to a directory
            // elsewhere.
            if (access == ScanAccess::limited && !isReadable(*gitDir, home)) return std::nullopt;
            return gitDir;
        }
        folder = parentPath(folder);
    }
    return std::nullopt;
}

Activity activity(Date since, const fs::path& projectRoot, const std::vector<fs::path>& artifactPaths,
                  ScanAccess access, const fs::path& home, long entryLimit) {
    for (const auto& artifact : artifactPaths)
        if (isRecent(artifact, since)) return Activity::recent;
    // In a repository with several projects these dates are shared, so git work on one makes its
    // neighbours recent too.
    if (const auto gitDir = gitDirectory(projectRoot, access, home))
        for (const auto* name : gitWorkFiles)
            if (isRecent(*gitDir / name, since)) return Activity::recent;
    if (isRecent(projectRoot, since)) return Activity::recent;
    // A project that is the home folder itself is judged by the dates above alone; the whole home
    // is not walked.
    if (standardizedPath(projectRoot) == standardizedPath(home)) return Activity::idle;

    std::set<std::string> ownArtifacts;
    // Resolved here and again in the walk, so that a link in either path does not hide a match.
    for (const auto& artifact : artifactPaths) ownArtifacts.insert(resolvedPath(artifact));
    const auto& artifactNames = ProjectArtifactCatalog::artifactFolderNames();

    std::error_code error;
    fs::recursive_directory_iterator walk(projectRoot, fs::directory_options::skip_permission_denied, error);
    if (error) return Activity::idle;
    long seen = 0;
    for (const auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error) {
            error.clear();
            continue;
        }
        // Each entry counts, links included, before its date is read. With a limit of 1000, a
        // recent date among the first 1000 entries wins, and the 1001st gives tooBig.
        if (++seen > entryLimit) return Activity::tooBig;
        const auto& path = walk->path();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISLNK(info.st_mode)) continue;
        // Tested before pruning, so the date of a skipped folder itself still counts, though
        // nothing inside it does.
        if (lastModification(info) > since) return Activity::recent;
        if (!S_ISDIR(info.st_mode)) continue;
        const auto name = path.filename().string();
        // An artefact name alone does not prune, since a source folder may bear the same name: it
        // must also be one of the given artefacts or fit a catalog rule.
        const bool pruned = isNeverEdited(name) ||
                            (artifactNames.contains(name) &&
                             (ownArtifacts.contains(resolvedPath(path)) || isBuildOutput(path, name))) ||
                            (access == ScanAccess::limited && !isReadable(path, home));
        if (pruned) walk.disable_recursion_pending();
    }
    return Activity::idle;
}

std::optional<Date> modificationDate(const fs::path& url) {
    struct stat info {};
    if (::lstat(url.c_str(), &info) != 0) return std::nullopt;
    return lastModification(info);
}

const std::set<std::string, std::less<>>& neverEditedFolderNames() {
    static const std::set<std::string, std::less<>> names{
        ".git", "node_modules", "venv", "Pods", "DerivedDataCache", "dist-newstyle", "zig-cache",
    };
    return names;
}

bool isNeverEdited(const std::string& folderName) {
    if (neverEditedFolderNames().contains(folderName)) return true;
    // A hidden folder with an artefact name is skipped by name alone; one without the dot needs
    // the further proof asked for in the walk.
    return folderName.starts_with(".") && ProjectArtifactCatalog::artifactFolderNames().contains(folderName);
}

bool isBuildOutput(const fs::path& folder, const std::string& name) {
    const auto path = standardizedPath(folder);
    for (const auto& rule : ProjectArtifactCatalog::rules()) {
        std::vector<std::string> pieces;
        for (const auto& piece : fs::path(rule.folder))
            if (!piece.empty()) pieces.push_back(piece.string());
        // Comparing the last piece first drops most rules before any path is taken apart.
        if (pieces.empty() || pieces.back() != name) continue;
        std::string current = path;
        bool matches = true;
        // Matches the rule's folder from its end while climbing the path. For a rule folder
        // "android/build" and the path "/home/me/app/android/build", two steps leave
        // "/home/me/app" as the root to test.
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
            if (lastComponent(current) != *piece) {
                matches = false;
                break;
            }
            current = parentPath(current);
        }
        // The names are not enough: the root left over must also suit the rule, otherwise the next
        // rule is tried.
        if (matches && rule.matchesRoot(current)) return true;
    }
    return false;
}

}  // namespace vantorel::ProjectActivityPolicy
