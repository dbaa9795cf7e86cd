#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/Clock.h"
#include "Platform/PlatformRoots.h"
#include "support/FixtureTree.h"

namespace vantorel::fixtures {

// A temporary Mac-style machine for one test: a base folder holding the
// absolute roots (Applications, Library, Volumes, ...) and a home folder at
// Users/tester. While it lives it is the process's PlatformRoots; the
// previous roots come back and the folder is removed when it goes.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& base() const { return base_; }
    const std::filesystem::path& home() const { return home_; }
    // The home folder as the standardized path string the rules compare.
    std::string homePath() const { return home_.string(); }
    const PlatformRoots& roots() const { return roots_; }
    // Replaces the fixture's roots (say, XDG homes moved or user folders
    // renamed) for the rest of the test.
    void setRoots(PlatformRoots roots);
    // Reads the fixture's "user-dirs.dirs" again, as a new session would.
    void rereadUserFolders();
    // The usual Linux layout: the cache, config, data and state homes and
    // the user folders, all empty.
    void makeLinuxStyleHome() const;

    // A path below the home folder ("Library/Caches/com.example").
    std::filesystem::path path(std::string_view relative) const;

    // Each takes a path below the home folder, or an absolute path.
    std::filesystem::path makeFolder(std::string_view relative) const;
    std::filesystem::path writeFile(std::string_view relative, std::string_view contents = {}) const;
    std::filesystem::path writeFileOfSize(std::string_view relative, std::size_t bytes) const;
    std::filesystem::path makeSymlink(std::string_view relative, const std::filesystem::path& target) const;
    void setModificationTime(std::string_view relative, Date date) const;
    void setAccessTime(std::string_view relative, Date date) const;

    // The usual folders of a Mac home: Library (Caches, Application Support,
    // Logs, Containers, Group Containers, Safari), Documents, Desktop,
    // Downloads, Movies, Music, Pictures, .Trash.
    void makeMacStyleHome() const;

    // The builder of files below the home folder.
    const FixtureTree& tree() const { return tree_; }

private:
    std::filesystem::path base_;
    std::filesystem::path home_;
    PlatformRoots roots_;
    PlatformRoots previousRoots_;
    FixtureTree tree_;
};

}  // namespace vantorel::fixtures
