#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "Models/LargeFile.h"
#include "Models/LargeFileDuplicates.h"

namespace vantorel {

// One set about to lose its extra copies: the content the scan found (its
// id, the SHA-256 of the content in lowercase hex), the copy that stays and
// the copies that would go.
struct DuplicateRecheckSet {
    std::string id;
    std::string keeperPath;
    std::vector<std::string> copyPaths;
};

// What a fresh look at one set found, just before anything of it moves.
struct DuplicateRecheck {
    // The keeper is still a file of its own (no other link) holding the
    // set's content.
    bool keeperHolds = false;
    // One entry per copy path: it still holds the set's content in a file of
    // its own that is not the keeper's. All false when the keeper does not
    // hold, as the copies are then not read.
    std::vector<bool> copyHolds;
    // False only when the keeper's path names nothing any more (deleted or
    // moved away since the scan), as opposed to a keeper that changed.
    bool keeperExists = true;

    // The only state in which any copy of the set may go.
    bool everyCopyHolds() const;
    bool operator==(const DuplicateRecheck&) const = default;
};

// Finds the large-file rows whose files hold identical content, in three
// stages that each read more than the one before: equal length, equal
// sample (the length, the first and the last 64 KiB), equal content (a set
// of two compared byte by byte while the first is hashed, larger sets by the
// SHA-256 of each file). A file is opened only when another eligible file has
// exactly its length; at most three workers read at once, across lengths. Rows of folders,
// bundles or several files, empty files, files with other hard links and a
// second row of a file already seen (through a link, or through another
// mount: a bind or an overlay of its folder) take no part. The detector only reads;
// it keeps nothing between calls.
class DuplicateFileDetector {
public:
    // As open(2) for reading: a descriptor, or -1. A test counts or refuses
    // the opens through it. The default leaves access times alone where the
    // kernel allows it: a file's last use is the later of its access and
    // modification times, and reading it to compare must not make it new.
    using FileOpener = std::function<int(const std::string& path)>;

    DuplicateFileDetector();
    explicit DuplicateFileDetector(FileOpener openFile);

    // Blocks until done; call it off the main thread. A set's id is the
    // SHA-256 of its content in lowercase hex, its rows' ids ascending. When
    // `stop` is requested the answer is the empty index, never a part.
    DuplicateIndex findDuplicates(const std::vector<LargeFile>& files, std::stop_token stop = {}) const;

    // Reads each set again, whole, before its extra copies move: files
    // change between a scan and a confirmation, and an extra copy is only
    // extra while the keeper still holds the same bytes. Symbolic links,
    // files with other hard links, the keeper itself seen through another
    // mount and files that change while they are read do not hold. Blocks; call it off the main thread. At most three
    // files are read at once; when `stop` is requested nothing holds.
    std::vector<DuplicateRecheck> recheck(const std::vector<DuplicateRecheckSet>& sets,
                                          std::stop_token stop = {}) const;

    static constexpr int concurrentReads = 3;
    static constexpr std::size_t sampleBytes = 65'536;
    static constexpr std::size_t chunkBytes = 1'048'576;

private:
    FileOpener openFile_;
};

}  // namespace vantorel
