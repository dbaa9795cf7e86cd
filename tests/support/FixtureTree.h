#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/Clock.h"
#include "Platform/PlatformRoots.h"

namespace vantorel::fixtures {

// Builds files and folders below one root folder. The test fixtures and the
// demo home are made with it, so the demo shows what the tests exercise.
class FixtureTree {
public:
    explicit FixtureTree(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }
    // A path below the root, or an absolute path as given.
    std::filesystem::path resolve(std::string_view relative) const;

    // Each creates the missing folders on the way.
    std::filesystem::path makeFolder(std::string_view relative) const;
    std::filesystem::path writeFile(std::string_view relative, std::string_view contents = {}) const;
    // Real data, not a sparse hole, so allocated sizes match.
    std::filesystem::path writeFileOfSize(std::string_view relative, std::size_t bytes) const;
    // Real data that differs with the seed (and equals for equal seeds), so
    // only files meant as duplicates hash alike. Written in chunks.
    std::filesystem::path writePatternedFile(std::string_view relative, std::uint64_t bytes, std::uint64_t seed) const;
    std::filesystem::path makeSymlink(std::string_view relative, const std::filesystem::path& target) const;
    // A file of `bytes` whose first `allocatedBytes` are written and the rest
    // a hole: with none allocated, the placeholder a cloud provider leaves
    // for a file whose content is only in the cloud.
    std::filesystem::path writeSparseFile(std::string_view relative, std::uint64_t bytes,
                                          std::uint64_t allocatedBytes = 0) const;

    // What the cloud provider says about an item (the stand-in attributes
    // the application reads); by default a downloaded, uploaded iCloud item
    // the system may evict.
    struct CloudMarks {
        bool ubiquitous = true;
        bool uploaded = true;
        bool conflict = false;
        std::string status = "current";
        bool systemRemovable = true;
    };
    void markCloudItem(std::string_view relative, const CloudMarks& marks) const;
    void markCloudItem(std::string_view relative) const { markCloudItem(relative, CloudMarks{}); }
    void setModificationTime(std::string_view relative, Date date) const;
    void setAccessTime(std::string_view relative, Date date) const;

    // An application bundle: `folder`/`name`.app with a Contents/Info.plist
    // naming its identifier, name and version, and an executable file.
    std::filesystem::path writeAppBundle(std::string_view folder, std::string_view name,
                                         std::string_view bundleIdentifier, std::string_view version = "1.0") const;

private:
    std::filesystem::path root_;
};

// The usual folders of a Mac home below `home` (Library with Caches,
// Application Support, Logs, Containers, Group Containers, Safari and
// Preferences; Documents, Desktop, Downloads, Movies, Music, Pictures,
// .Trash) and the machine's absolute roots.
void makeMacStyleFolders(const FixtureTree& home, const PlatformRoots& roots);

}  // namespace vantorel::fixtures
