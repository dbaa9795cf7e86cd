/*
 * Records which places a change took from the disk or brought back, and tells for a listed path
 * whether it went or whether something inside it changed. DiskChange answers single questions from
 * sorted sets, while DiskChangeTakes and DiskChangeFolders copy the same places into hash sets
 * beside a table of path lengths, for long runs of rows. DiskChangePlaces gathers the rows that
 * were touched, and remeasure gives those places a current size. Comparison is by text, so paths
 * have to be standardized before they are looked up.
 */
#include "Services/Deletion/DiskChange.h"

#include <sys/stat.h>

#include "Utilities/FolderSizing.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;

DiskChange DiskChange::leaving(const std::vector<fs::path>& paths) {
    DiskChange change;
    for (const auto& path : paths) change.left.insert(standardizedPath(path));
    return change;
}

// Only deleted items count as having left; failed, skipped and already gone items add nothing.
DiskChange DiskChange::of(const DeletionReport& report) {
    DiskChange change;
    for (const auto& item : report.deletedItems) change.left.insert(standardizedPathText(item.path));
    return change;
}

void DiskChange::add(const DiskChange& other) {
    left.insert(other.left.begin(), other.left.end());
    arrived.insert(other.arrived.begin(), other.arrived.end());
}

bool DiskChange::takes(const std::string& path) const {
    if (left.empty()) return false;
    // Each enclosing folder in turn: a handful of lookups whatever the size
    // of the change.
    std::string folder = path;
    // For "/a/b/c" this tries "/a/b/c", "/a/b" and "/a", then the root. Cutting at slashes is what
    // keeps "/a/bc" from matching "/a/b".
    while (!folder.empty()) {
        if (left.contains(folder)) return true;
        const auto slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0) return folder != "/" && left.contains("/");
        folder.resize(slash);
    }
    return false;
}

DiskChangeTakes::DiskChangeTakes(const std::set<std::string>& left) : left_(left.begin(), left.end()) {
    for (const auto& place : left) {
        // The table is indexed by length, so it needs one slot more than the longest place:
        // "/a/bc" has 5 characters and needs 6 slots.
        if (lengths_.size() <= place.size()) lengths_.resize(place.size() + 1);
        lengths_[place.size()] = true;
    }
}

bool DiskChangeTakes::operator()(std::string_view path) const {
    if (left_.empty()) return false;
    // The root is settled first because the loop below stops at the first component and never
    // tries "/".
    if (left_.contains(std::string_view("/"))) return !path.empty();
    while (!path.empty()) {
        // The bounds test has to precede the index, and both spare a hash for lengths no place
        // has.
        if (path.size() < lengths_.size() && lengths_[path.size()] && left_.contains(path)) return true;
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos || slash == 0) return false;
        path = path.substr(0, slash);
    }
    return false;
}

bool DiskChangeTakes::operator()(const fs::path& path) const {
    if (isStandardizedAbsolutePath(path.native())) return (*this)(std::string_view(path.native()));
    return (*this)(std::string_view(standardizedPath(path)));
}

namespace {

// Whether a path of the sorted set lies strictly inside `folder`: the paths
// inside it follow "folder/" in order, before any other.
bool holdsPathInside(const std::set<std::string>& paths, const std::string& folder) {
    const std::string prefix = folder == "/" ? folder : folder + "/";
    const auto next = paths.lower_bound(prefix);
    // With "/a/b", "/a/b-c" and "/a/b/x" in the set, a search for "/a/b/" lands on "/a/b/x". The
    // size test rules out an entry equal to the prefix, such as the root itself.
    return next != paths.end() && next->size() > prefix.size() && next->compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool DiskChange::changesContentOf(const std::string& path) const {
    return holdsPathInside(left, path) || holdsPathInside(arrived, path);
}

DiskChangeFolders::DiskChangeFolders(const DiskChange& change) {
    for (const auto* places : {&change.left, &change.arrived})
        for (const auto& place : *places) add(place);
    // About 256 bits per folder, so a path the change left alone nearly
    // always finds its bit clear.
    std::size_t words = 1;
    while (words < 4 * folders_.size()) words *= 2;
    // Three folders ask for 12 words and get 16, or 1024 bits. Without folders one clear word
    // remains, so the modulo in mayChangeContentOf never divides by zero.
    hashBits_.assign(words, 0);
    for (const auto& folder : folders_) {
        // This must stay the same hash and modulo as in mayChangeContentOf, or a changed folder
        // could be reported as untouched.
        const auto bit = Hash{}(folder) % (words * 64);
        hashBits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

void DiskChangeFolders::add(const std::string& place) {
    // Every folder the place lies strictly inside, the root included.
    const auto keep = [this](std::string_view folder) {
        if (folders_.emplace(folder).second) {
            if (lengths_.size() <= folder.size()) lengths_.resize(folder.size() + 1);
            lengths_[folder.size()] = true;
        }
    };
    // "/a/b/c" yields "/", "/a" and "/a/b", but not itself: a place that left is not a change of
    // its own content.
    if (place.size() > 1 && place.front() == '/') keep("/");
    for (auto slash = place.find('/', 1); slash != std::string::npos; slash = place.find('/', slash + 1))
        if (slash + 1 < place.size()) keep(std::string_view(place).substr(0, slash));
}

bool DiskChangeFolders::changesContentOf(std::string_view path) const {
    return path.size() < lengths_.size() && lengths_[path.size()] && folders_.contains(path);
}

void DiskChangePlaces::noteAsWritten(const std::string& path) {
    if (isStandardizedAbsolutePath(path))
        note(path);
    else
        note(standardizedPath(fs::path(path)));
}

namespace DiskChangeMeasure {

bool holdsNothing(const fs::path& path) {
    struct stat info {};
    // Only a missing path counts as gone; another error, such as denied access, counts as holding
    // something.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (!S_ISDIR(info.st_mode)) return false;
    std::error_code error;
    fs::recursive_directory_iterator entries(path, fs::directory_options::none, error);
    if (error) return false;
    for (; entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        if (error) return false;
        // Links count as something: they are what a cleanup would move.
        if (!entries->is_directory(error) || entries->is_symlink(error)) return false;
    }
    // A failed increment also ends the loop, so the error decides whether the whole folder was
    // really walked.
    return !error;
}

Remeasured remeasure(const std::set<std::string>& paths, std::stop_token stop) {
    Remeasured result;
    std::vector<fs::path> measurable;
    for (const auto& path : paths) {
        // A stop returns what is settled so far; places not reached have no entry.
        if (stop.stop_requested()) return result;
        if (holdsNothing(path))
            result[path] = std::nullopt;
        else
            measurable.emplace_back(path);
    }
    if (measurable.empty()) return result;
    const auto sizes = FolderSizing::directorySizes(measurable, FolderSizing::Split::adaptive, false, {}, {}, stop);
    for (const auto& path : measurable) {
        const auto found = sizes.find(path.native());
        if (found != sizes.end()) result[path.native()] = found->second;
    }
    return result;
}

}  // namespace DiskChangeMeasure

}  // namespace vantorel
